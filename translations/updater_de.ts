<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>HTTP-Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Für den Zugriff auf diese Seite sind ein Benutzername und ein Passwort erforderlich</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Seite:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 auf %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>%1 wird heruntergeladen …</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>die Sperrdatei %1 konnte nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Bitte geben Sie die URL einer Datei ein, die Sie herunterladen möchten.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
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
        <translation>&amp;Downloadverzeichnis:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>Standard&amp;datei:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>SSL-Fehler</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>Ungültige URL: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Vorhandene Datei überschreiben</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Es gibt bereits eine Datei namens %1%2. Überschreiben?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Die Datei %1 konnte nicht gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Ein oder mehrere SSL-Fehler sind aufgetreten:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Seit %1 Sekunden keine Daten empfangen</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>%1 Bytes heruntergeladen als %2
in
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Download fehlgeschlagen:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Die Signatur konnte nicht heruntergeladen werden: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>Das Update konnte nicht heruntergeladen werden. Bitte prüfen Sie Ihre Internetverbindung und versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Download abgebrochen.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Zu viele Weiterleitungen (mehr als %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Weiterleitung an eine Nicht-HTTP-Adresse abgelehnt</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Auf Updates prüfen</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Neue Softwareversion (%1) gefunden. Möchten Sie automatisch aktualisieren?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Website besuchen</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Das Update %1 steht noch nicht zum Herunterladen bereit. Bitte versuchen Sie es später erneut. Wenn das Problem bestehen bleibt, wenden Sie sich an den Hersteller.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>Die Dateiliste %1 des Servers enthält keine Datei %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Das Installationsprogramm enthält %1 nicht.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Ausgabe des Packprogramms:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Das Update konnte nicht installiert werden. Bitte versuchen Sie es später erneut. Wenn das Problem bestehen bleibt, wenden Sie sich an den Hersteller.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Die Echtheit des Updates konnte nicht bestätigt werden, daher wurde es nicht installiert. Bitte versuchen Sie es später erneut. Wenn das Problem bestehen bleibt, wenden Sie sich an den Hersteller.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Im Verzeichnis %1 konnte kein Ordner für die Downloads angelegt werden: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 ist größer als %2 Bytes</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Weiterleitung von https auf unverschlüsseltes http abgelehnt</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Die Signaturdatei ist fehlerhaft (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Das Archiv konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>Das Archiv passt nicht zu seiner Signatur</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Die Signaturbibliothek konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>Der eingebaute öffentliche Schlüssel ist fehlerhaft</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>zu groß</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>nicht vier Zeilen</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>kein nicht vertrauenswürdiger Kommentar</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>ungültige Signaturzeile</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>Die Signatur verwendet den alten Algorithmus von minisign; nur vorab gehashte Signaturen werden akzeptiert</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>unbekannter Signaturalgorithmus</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>kein vertrauenswürdiger Kommentar</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>ungültige Zeile der Gesamtsignatur</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>Die Signatur nennt keine einzelne Datei</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>Die Signatur gilt für %1, nicht für %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>Der vertrauenswürdige Kommentar passt nicht zu seiner Signatur</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Die Signaturdatei konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Das Update-Programm konnte keinen Ordner für seine Downloads anlegen. Bitte prüfen Sie, ob Sie in Ihren temporären Ordner schreiben dürfen und dort genug Platz frei ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>Das Update liegt nicht auf dem Server. Möglicherweise hat der Hersteller die Veröffentlichung noch nicht abgeschlossen. Bitte versuchen Sie es später erneut, oder wenden Sie sich an den Hersteller, wenn das Problem bestehen bleibt.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Der Update-Server hat mit einem Fehler geantwortet (%1), daher konnte das Update nicht heruntergeladen werden. Bitte versuchen Sie es später erneut. Wenn das Problem bestehen bleibt, wenden Sie sich an den Hersteller.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>eine Weiterleitung, der das Update-Programm nicht folgt</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Das heruntergeladene Update hat die Echtheitsprüfung nicht bestanden und wurde daher nicht installiert. Bitte versuchen Sie es später erneut. Wenn das Problem bestehen bleibt, wenden Sie sich an den Hersteller.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>Der Server hat den Download nicht bei Byte %1 fortgesetzt (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>Der Server hat die Datei als %1 codiert gesendet, obwohl sie unverändert angefordert wurde</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>Der Server hat einen Bereich mit HTTP-Status %1 beantwortet</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>Der Server hat mehr als die angekündigten %1 Bytes gesendet</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>Die Verbindung wurde nach %1 von %2 Bytes geschlossen</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>Der Datenträger ist voll: In %1 ist nicht genug freier Speicherplatz, um das Update herunterzuladen. Bitte schaffen Sie auf diesem Datenträger Platz und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 Bytes zu schreiben, %2 Bytes dürfen geschrieben werden</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>%1 weitere Bytes würden zu wenig freien Speicherplatz lassen</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>%1 Sekunden nach der Anfrage nicht vollständig</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>Der Server hat geantwortet, dass %1 unverändert ist, aber davon ist keine Kopie vorhanden</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>Die Signatur wurde mit einem Schlüssel erstellt, dem dieses Programm nicht vertraut</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Zwei eingebaute öffentliche Schlüssel haben dieselbe Schlüssel-ID</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 stimmt nicht mit seiner Signatur überein</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Updates auf diesem Computer werden von Ihrer Organisation verwaltet.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Das Aktualisierungsprogramm konnte nicht sicherstellen, dass %1 auf dem neuesten Stand ist: Seit %n Tag bietet der Aktualisierungsserver keine aktuelle Aktualisierungsliste an. Die installierte Version funktioniert weiterhin. Wenn dies anhält, wenden Sie sich an den Hersteller.</numerusform>
            <numerusform>Das Aktualisierungsprogramm konnte nicht sicherstellen, dass %1 auf dem neuesten Stand ist: Seit %n Tagen bietet der Aktualisierungsserver keine aktuelle Aktualisierungsliste an. Die installierte Version funktioniert weiterhin. Wenn dies anhält, wenden Sie sich an den Hersteller.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>Der Server nennt eine Datei von %1 Bytes, nicht die signierten %2 Bytes</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>Der Server hat mehr als die signierten %1 Bytes gesendet</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Die Datei hat %1 Bytes, nicht die signierten %2 Bytes</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Dieser Computer verwendet eine getaktete Verbindung.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>Das Update lädt etwa %1 MB herunter.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>Das Entpacken wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Das Installationsprogramm ist weder ein ZIP- noch ein 7z-Archiv (seine ersten Bytes: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>Das Packprogramm ist nicht rechtzeitig fertig geworden.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Das Packprogramm %1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>Das Packprogramm ist abgestürzt.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>Das Packprogramm ist mit dem Exit-Code %1 fehlgeschlagen.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Das Packprogramm konnte nicht nach %1 geschrieben werden: %2</translation>
    </message>
</context>
</TS>
