<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Autenticazione HTTP richiesta</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Per accedere a questo sito occorre fornire un nome utente e una password</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nome utente:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Sito:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 su %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Avanzamento del download</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Download di %1 in corso ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>impossibile scrivere il suo file di blocco %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Inserire l&apos;URL di un file da scaricare.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Scarica</translation>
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
        <translation>Cartella di &amp;download:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>&amp;File predefinito:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 su %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Errori SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>URL non valido: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Sovrascrivi il file esistente</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Esiste già un file chiamato %1%2. Sovrascriverlo?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Impossibile salvare il file %1: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Si sono verificati uno o più errori SSL:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Impossibile scrivere %1: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Nessun dato ricevuto per %1 secondi</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>Scaricati %1 byte come %2
in
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Download non riuscito:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Impossibile scaricare la firma: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>Impossibile scaricare l&apos;aggiornamento. Controllare la connessione a Internet e riprovare più tardi.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Download annullato.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Troppi reindirizzamenti (più di %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Reindirizzamento verso un indirizzo non HTTP rifiutato</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Controllo aggiornamenti</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>È stata rilevata una nuova versione del software (%1). Aggiornare automaticamente?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Visita il sito web</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>L&apos;aggiornamento %1 non è ancora disponibile per il download. Riprovare più tardi. Se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>L&apos;elenco %1 del server non contiene alcun file %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Il programma di installazione non contiene %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>Impossibile avviare %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Output dell&apos;archiviatore:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Impossibile installare l&apos;aggiornamento. Riprovare più tardi. Se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Impossibile verificare l&apos;autenticità dell&apos;aggiornamento, che quindi non è stato installato. Riprovare più tardi. Se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Impossibile creare una cartella per i download in %1: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 supera %2 byte</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Reindirizzamento da https a http non cifrato rifiutato</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Il file di firma non è valido (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Impossibile leggere l&apos;archivio: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>L&apos;archivio non corrisponde alla sua firma</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Impossibile avviare la libreria delle firme</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>La chiave pubblica integrata non è valida</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>troppo grande</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>non sono quattro righe</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>manca il commento non attendibile</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>riga della firma non valida</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>La firma usa l&apos;algoritmo obsoleto di minisign; sono accettate solo firme con hash preliminare</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>algoritmo di firma sconosciuto</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>manca il commento attendibile</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>riga della firma globale non valida</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>La firma non indica un singolo file</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>La firma è per %1, non per %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>Il commento attendibile non corrisponde alla sua firma</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Impossibile leggere il file di firma: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Il programma di aggiornamento non ha potuto creare una cartella per i suoi download. Verificare di poter scrivere nella cartella temporanea e che vi sia spazio libero, quindi riprovare.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>L&apos;aggiornamento non è sul server. Il produttore potrebbe non averne ancora terminato la pubblicazione. Riprovare più tardi oppure, se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Il server degli aggiornamenti ha risposto con un errore (%1), quindi non è stato possibile scaricare l&apos;aggiornamento. Riprovare più tardi. Se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>un reindirizzamento che il programma di aggiornamento non segue</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>L&apos;aggiornamento scaricato non ha superato il controllo di autenticità, quindi non è stato installato. Riprovare più tardi. Se il problema persiste, contattare il produttore.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>Il server non ha ripreso il download dal byte %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>Il server ha inviato il file codificato come %1, benché fosse stato richiesto così come memorizzato</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>Il server ha risposto a un intervallo con lo stato HTTP %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>Il server ha inviato più dei %1 byte annunciati</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>La connessione si è chiusa dopo %1 di %2 byte</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>Il disco è pieno: in %1 non c&apos;è spazio libero sufficiente per scaricare l&apos;aggiornamento. Liberare spazio su quel disco e riprovare.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 byte da scrivere, %2 byte consentiti</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>Altri %1 byte lascerebbero troppo poco spazio libero</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Non completato %1 secondi dopo la richiesta</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>Il server ha risposto che %1 non è cambiato, ma non ne è conservata alcuna copia</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>La firma è stata creata con una chiave di cui questo programma non si fida</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Due chiavi pubbliche integrate hanno lo stesso ID chiave</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 non corrisponde alla sua firma</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Gli aggiornamenti su questo computer sono gestiti dall&apos;organizzazione.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Dettagli</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Il programma di aggiornamento non ha potuto verificare che %1 sia aggiornato: da %n giorno il server degli aggiornamenti non offre un elenco aggiornato. La versione installata continua a funzionare. Se la situazione persiste, contattare il produttore.</numerusform>
            <numerusform>Il programma di aggiornamento non ha potuto verificare che %1 sia aggiornato: da %n giorni il server degli aggiornamenti non offre un elenco aggiornato. La versione installata continua a funzionare. Se la situazione persiste, contattare il produttore.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>Il server indica un file di %1 byte, non i %2 byte firmati</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>Il server ha inviato più dei %1 byte firmati</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Il file ha %1 byte, non i %2 byte firmati</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Questo computer usa una connessione a consumo.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>L&apos;aggiornamento scarica circa %1 MB.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>L&apos;estrazione è stata interrotta.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Il programma di installazione non è un archivio zip né 7z (primi byte: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>L&apos;archiviatore non ha terminato in tempo.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Impossibile avviare l&apos;archiviatore %1: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>L&apos;archiviatore si è arrestato in modo anomalo.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>L&apos;archiviatore non è riuscito, codice di uscita %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Impossibile scrivere l&apos;archiviatore in %1: %2</translation>
    </message>
</context>
</TS>
