<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>HTTP-authenticatie vereist</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>U moet een gebruikersnaam en een wachtwoord opgeven om deze site te openen</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Gebruikersnaam:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Wachtwoord:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 op %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Downloadvoortgang</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>%1 wordt gedownload ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>het vergrendelingsbestand %1 kon niet worden geschreven</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Fout</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Voer de URL in van een bestand dat u wilt downloaden.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Downloaden</translation>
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
        <translation>&amp;Downloadmap:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>Standaard&amp;bestand:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 op %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>SSL-fouten</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>Ongeldige URL: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Bestaand bestand overschrijven</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Er bestaat al een bestand met de naam %1%2. Overschrijven?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Kan het bestand %1 niet opslaan: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Er zijn een of meer SSL-fouten opgetreden:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Kan %1 niet schrijven: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Al %1 seconden geen gegevens ontvangen</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>%1 bytes gedownload als %2
in
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Downloaden mislukt:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>De handtekening kon niet worden gedownload: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>De update kon niet worden gedownload. Controleer uw internetverbinding en probeer het later opnieuw.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Downloaden geannuleerd.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Te veel omleidingen (meer dan %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Omleiding naar een niet-HTTP-adres geweigerd</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Controleren op updates</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Nieuwe softwareversie (%1) gevonden. Wilt u automatisch bijwerken?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nee</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Website bezoeken</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>De update %1 is nog niet beschikbaar om te downloaden. Probeer het later opnieuw. Neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>De bestandslijst %1 van de server bevat geen bestand %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Het installatieprogramma bevat %1 niet.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 kon niet worden gestart.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Uitvoer van het archiefprogramma:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>De update kon niet worden geïnstalleerd. Probeer het later opnieuw. Neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>De echtheid van de update kon niet worden gecontroleerd, dus is hij niet geïnstalleerd. Probeer het later opnieuw. Neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Kan in %1 geen map voor de downloads maken: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 is groter dan %2 bytes</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Omleiding van https naar onversleuteld http geweigerd</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Het handtekeningbestand is onjuist opgebouwd (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Het archief kon niet worden gelezen: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>Het archief komt niet overeen met zijn handtekening</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>De handtekeningbibliotheek kon niet worden gestart</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>De ingebouwde openbare sleutel is onjuist opgebouwd</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>te groot</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>geen vier regels</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>geen niet-vertrouwde opmerking</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>ongeldige handtekeningregel</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>De handtekening gebruikt het oude algoritme van minisign; alleen vooraf gehashte handtekeningen worden geaccepteerd</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>onbekend handtekeningalgoritme</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>geen vertrouwde opmerking</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>ongeldige regel van de globale handtekening</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>De handtekening noemt niet één enkel bestand</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>De handtekening is voor %1, niet voor %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>De vertrouwde opmerking komt niet overeen met zijn handtekening</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Het handtekeningbestand kon niet worden gelezen: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Het updateprogramma kon geen map voor zijn downloads maken. Controleer of u in uw tijdelijke map mag schrijven en of daar ruimte vrij is, en probeer het dan opnieuw.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>De update staat niet op de server. Misschien is de leverancier nog niet klaar met publiceren. Probeer het later opnieuw, of neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>De updateserver antwoordde met een fout (%1), dus de update kon niet worden gedownload. Probeer het later opnieuw. Neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>een omleiding die het updateprogramma niet volgt</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>De gedownloade update heeft de echtheidscontrole niet doorstaan en is daarom niet geïnstalleerd. Probeer het later opnieuw. Neem contact op met de leverancier als dit blijft gebeuren.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>De server heeft de download niet voortgezet bij byte %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>De server stuurde het bestand gecodeerd als %1, hoewel het zoals opgeslagen was gevraagd</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>De server beantwoordde een bereik met HTTP-status %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>De server stuurde meer dan de aangekondigde %1 bytes</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>De verbinding werd gesloten na %1 van %2 bytes</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>De schijf is vol: in %1 is niet genoeg vrije ruimte om de update te downloaden. Maak ruimte vrij op die schijf en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>%1 bytes te schrijven, %2 bytes mogen worden geschreven</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>Nog %1 bytes zouden te weinig vrije ruimte overlaten</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Niet voltooid %1 seconden na het verzoek</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>De server antwoordde dat %1 ongewijzigd is, maar er wordt geen kopie van bewaard</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>De handtekening is gemaakt met een sleutel die dit programma niet vertrouwt</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Twee ingebouwde openbare sleutels hebben dezelfde sleutel-ID</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 komt niet overeen met zijn handtekening</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Updates op deze computer worden beheerd door uw organisatie.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Het updateprogramma kon niet nagaan of %1 up-to-date is: al %n dag biedt de updateserver geen actuele updatelijst. De geïnstalleerde versie blijft werken. Neem contact op met de leverancier als dit zo blijft.</numerusform>
            <numerusform>Het updateprogramma kon niet nagaan of %1 up-to-date is: al %n dagen biedt de updateserver geen actuele updatelijst. De geïnstalleerde versie blijft werken. Neem contact op met de leverancier als dit zo blijft.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>De server noemt een bestand van %1 bytes, niet de ondertekende %2 bytes</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>De server stuurde meer dan de ondertekende %1 bytes</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Het bestand heeft %1 bytes, niet de ondertekende %2 bytes</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Deze computer gebruikt een verbinding met datalimiet.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>De update downloadt ongeveer %1 MB.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>Het uitpakken is gestopt.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Het installatieprogramma is geen zip- en geen 7z-archief (de eerste bytes: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>Het archiefprogramma is niet op tijd klaar.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Het archiefprogramma %1 kon niet worden gestart: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>Het archiefprogramma is vastgelopen.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>Het archiefprogramma is mislukt met afsluitcode %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Het archiefprogramma kon niet naar %1 worden geschreven: %2</translation>
    </message>
</context>
</TS>
