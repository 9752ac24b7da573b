<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Se requiere autenticación HTTP</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Debe indicar un nombre de usuario y una contraseña para acceder a este sitio</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Sitio:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 en %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Progreso de la descarga</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Descargando %1 ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>no se pudo escribir su archivo de bloqueo %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Introduzca la URL del archivo que desea descargar.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>&amp;URL:</translation>
    </message>
    <message>
        <source>&amp;Download directory:</source>
        <translation>Carpeta de &amp;descargas:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>&amp;Archivo predeterminado:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 en %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Errores SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>URL no válida: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Sobrescribir el archivo existente</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Ya existe un archivo llamado %1%2. ¿Desea sobrescribirlo?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>No se pudo guardar el archivo %1: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Se han producido uno o más errores SSL:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>No se pudo escribir %1: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>No se han recibido datos durante %1 segundos</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>Se descargaron %1 bytes como %2
en
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Error en la descarga:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>No se pudo descargar la firma: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>No se pudo descargar la actualización. Compruebe su conexión a Internet y vuelva a intentarlo más tarde.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Descarga cancelada.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Demasiadas redirecciones (más de %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Se rechazó una redirección a una dirección que no es HTTP</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Buscar actualizaciones</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Se ha detectado una nueva versión del software (%1). ¿Desea actualizar automáticamente?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Visitar el sitio web</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>La actualización %1 todavía no está disponible para su descarga. Vuelva a intentarlo más tarde. Si el problema persiste, póngase en contacto con el fabricante.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>La lista de archivos %1 del servidor no contiene ningún archivo %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>El instalador no contiene %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>No se pudo iniciar %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Salida del compresor:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>No se pudo instalar la actualización. Vuelva a intentarlo más tarde. Si el problema persiste, póngase en contacto con el fabricante.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>No se pudo comprobar la autenticidad de la actualización, por lo que no se ha instalado. Vuelva a intentarlo más tarde. Si el problema persiste, póngase en contacto con el fabricante.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>No se pudo crear una carpeta para las descargas en %1: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 ocupa más de %2 bytes</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Se rechazó una redirección de https a http sin cifrar</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>El archivo de firma está mal formado (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>No se pudo leer el archivo comprimido: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>El archivo comprimido no coincide con su firma</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>No se pudo iniciar la biblioteca de firmas</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>La clave pública integrada está mal formada</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>demasiado grande</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>no tiene cuatro líneas</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>falta el comentario no fiable</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>línea de firma incorrecta</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>La firma usa el algoritmo antiguo de minisign; solo se aceptan firmas con hash previo</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>algoritmo de firma desconocido</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>falta el comentario de confianza</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>línea de firma global incorrecta</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>La firma no nombra un único archivo</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>La firma es para %1, no para %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>El comentario de confianza no coincide con su firma</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>No se pudo leer el archivo de firma: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>El actualizador no pudo crear una carpeta para sus descargas. Compruebe que puede escribir en su carpeta temporal y que tiene espacio libre, y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>La actualización no está en el servidor. Es posible que el fabricante aún no haya terminado de publicarla. Vuelva a intentarlo más tarde o póngase en contacto con el fabricante si el problema persiste.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>El servidor de actualizaciones respondió con un error (%1), por lo que no se pudo descargar la actualización. Vuelva a intentarlo más tarde. Si el problema persiste, póngase en contacto con el fabricante.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>una redirección que el actualizador no sigue</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>La actualización descargada no superó la comprobación de autenticidad, por lo que no se ha instalado. Vuelva a intentarlo más tarde. Si el problema persiste, póngase en contacto con el fabricante.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>El servidor no continuó la descarga en el byte %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>El servidor envió el archivo codificado como %1, aunque se pidió tal como está almacenado</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>El servidor respondió a un rango con el estado HTTP %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>El servidor envió más de los %1 bytes que anunció</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>La conexión se cerró tras %1 de %2 bytes</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>El disco está lleno: no hay suficiente espacio libre en %1 para descargar la actualización. Libere espacio en ese disco y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 bytes por escribir, se pueden escribir %2 bytes</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>%1 bytes más dejarían demasiado poco espacio libre</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Sin completar %1 segundos después de la solicitud</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>El servidor respondió que %1 no ha cambiado, pero no se guarda ninguna copia</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>La firma se hizo con una clave en la que este programa no confía</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Dos claves públicas integradas comparten un identificador de clave</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 no coincide con su firma</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Las actualizaciones de este equipo las administra su organización.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Detalles</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>El actualizador no pudo asegurarse de que %1 esté al día: desde hace %n día el servidor de actualizaciones no ofrece una lista de actualizaciones vigente. La versión instalada sigue funcionando. Si esto continúa, póngase en contacto con el fabricante.</numerusform>
            <numerusform>El actualizador no pudo asegurarse de que %1 esté al día: desde hace %n días el servidor de actualizaciones no ofrece una lista de actualizaciones vigente. La versión instalada sigue funcionando. Si esto continúa, póngase en contacto con el fabricante.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>El servidor indica un archivo de %1 bytes, no los %2 bytes firmados</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>El servidor envió más de los %1 bytes firmados</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>El archivo tiene %1 bytes, no los %2 bytes firmados</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Este equipo está en una conexión de uso medido.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>La actualización descarga unos %1 MB.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>Se detuvo la descompresión.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>El instalador no es un archivo zip ni 7z (sus primeros bytes: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>El compresor no terminó a tiempo.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>No se pudo iniciar el compresor %1: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>El compresor se bloqueó.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>El compresor falló con el código de salida %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>No se pudo escribir el compresor en %1: %2</translation>
    </message>
</context>
</TS>
