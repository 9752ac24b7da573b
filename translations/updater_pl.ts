<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Wymagane uwierzytelnienie HTTP</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Aby uzyskać dostęp do tej witryny, musisz podać nazwę użytkownika i hasło</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nazwa użytkownika:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Hasło:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Witryna:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 na %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Postęp pobierania</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Pobieranie %1 ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>nie można zapisać jego pliku blokady %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Podaj adres URL pliku, który chcesz pobrać.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Pobierz</translation>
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
        <translation>&amp;Katalog pobierania:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>Domyślny &amp;plik:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Zakończ</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 na %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Błędy SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>Nieprawidłowy URL: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Zastąp istniejący plik</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Plik o nazwie %1%2 już istnieje. Zastąpić go?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Nie można zapisać pliku %1: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Wystąpił co najmniej jeden błąd SSL:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Nie można zapisać %1: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Brak danych od %1 s</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>Pobrano bajtów: %1 jako %2
do
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Pobieranie nie powiodło się:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Nie można pobrać podpisu: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>Nie można pobrać aktualizacji. Sprawdź połączenie z internetem i spróbuj ponownie później.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Pobieranie anulowane.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Zbyt wiele przekierowań (więcej niż %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Odrzucono przekierowanie na adres inny niż HTTP</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Sprawdzanie aktualizacji</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Wykryto nową wersję oprogramowania (%1). Czy chcesz ją zainstalować automatycznie?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Odwiedź witrynę</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Aktualizacja %1 nie jest jeszcze dostępna do pobrania. Spróbuj ponownie później. Jeśli problem się powtarza, skontaktuj się z producentem.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>Lista plików %1 na serwerze nie zawiera pliku %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Instalator nie zawiera %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>Nie można uruchomić %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Komunikaty programu archiwizującego:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Nie można zainstalować aktualizacji. Spróbuj ponownie później. Jeśli problem się powtarza, skontaktuj się z producentem.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Nie można sprawdzić autentyczności aktualizacji, dlatego nie została zainstalowana. Spróbuj ponownie później. Jeśli problem się powtarza, skontaktuj się z producentem.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Nie można utworzyć folderu na pobrane pliki w %1: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 ma więcej bajtów niż %2</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Odrzucono przekierowanie z https na nieszyfrowany http</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Plik podpisu jest uszkodzony (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Nie można odczytać archiwum: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>Archiwum nie pasuje do swojego podpisu</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Nie można uruchomić biblioteki podpisów</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>Wbudowany klucz publiczny jest uszkodzony</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>za duży</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>nie cztery wiersze</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>brak niezaufanego komentarza</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>błędny wiersz podpisu</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>Podpis używa starego algorytmu minisign; akceptowane są tylko podpisy ze wstępnym skrótem</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>nieznany algorytm podpisu</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>brak zaufanego komentarza</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>błędny wiersz podpisu globalnego</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>Podpis nie wskazuje jednego pliku</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>Podpis dotyczy %1, a nie %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>Zaufany komentarz nie pasuje do swojego podpisu</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Nie można odczytać pliku podpisu: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Program aktualizujący nie mógł utworzyć folderu na pobierane pliki. Sprawdź, czy możesz zapisywać w folderze tymczasowym i czy jest w nim wolne miejsce, a następnie spróbuj ponownie.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>Aktualizacji nie ma na serwerze. Producent mógł jeszcze nie skończyć jej publikowania. Spróbuj ponownie później lub skontaktuj się z producentem, jeśli problem się powtarza.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Serwer aktualizacji odpowiedział błędem (%1), dlatego nie można pobrać aktualizacji. Spróbuj ponownie później. Jeśli problem się powtarza, skontaktuj się z producentem.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>przekierowanie, którego program aktualizujący nie wykonuje</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Pobrana aktualizacja nie przeszła sprawdzenia autentyczności, dlatego nie została zainstalowana. Spróbuj ponownie później. Jeśli problem się powtarza, skontaktuj się z producentem.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>Serwer nie wznowił pobierania od bajtu %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>Serwer wysłał plik zakodowany jako %1, choć zażądano go w postaci zapisanej</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>Serwer odpowiedział na żądanie zakresu stanem HTTP %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>Serwer wysłał więcej niż zapowiedzianą liczbę bajtów (%1)</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>Połączenie zostało zamknięte po %1 z %2 bajtów</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>Dysk jest pełny: w %1 brakuje wolnego miejsca na pobranie aktualizacji. Zwolnij miejsce na tym dysku i spróbuj ponownie.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>Bajtów do zapisania: %1, dozwolonych: %2</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>Kolejne bajty (%1) pozostawiłyby za mało wolnego miejsca</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Niezakończone %1 s po żądaniu</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>Serwer odpowiedział, że %1 się nie zmienił, ale nie ma jego kopii</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>Podpis złożono kluczem, któremu ten program nie ufa</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Dwa wbudowane klucze publiczne mają ten sam identyfikator</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 nie pasuje do swojego podpisu</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Aktualizacjami na tym komputerze zarządza Twoja organizacja.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Szczegóły</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Program aktualizujący nie mógł upewnić się, że %1 jest aktualny: od %n dnia serwer aktualizacji nie udostępnia aktualnej listy aktualizacji. Zainstalowana wersja nadal działa. Jeśli to się utrzyma, skontaktuj się z producentem.</numerusform>
            <numerusform>Program aktualizujący nie mógł upewnić się, że %1 jest aktualny: od %n dni serwer aktualizacji nie udostępnia aktualnej listy aktualizacji. Zainstalowana wersja nadal działa. Jeśli to się utrzyma, skontaktuj się z producentem.</numerusform>
            <numerusform>Program aktualizujący nie mógł upewnić się, że %1 jest aktualny: od %n dni serwer aktualizacji nie udostępnia aktualnej listy aktualizacji. Zainstalowana wersja nadal działa. Jeśli to się utrzyma, skontaktuj się z producentem.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>Serwer podaje plik o rozmiarze %1 bajtów, a nie podpisane %2 bajtów</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>Serwer wysłał więcej niż podpisane %1 bajtów</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Plik ma %1 bajtów, a nie podpisane %2 bajtów</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Ten komputer korzysta z połączenia taryfowego.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>Aktualizacja pobierze około %1 MB.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>Rozpakowywanie zostało przerwane.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Instalator nie jest archiwum zip ani 7z (jego pierwsze bajty: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>Program archiwizujący nie zakończył pracy na czas.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Nie można uruchomić programu archiwizującego %1: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>Program archiwizujący uległ awarii.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>Program archiwizujący zakończył się błędem, kod wyjścia %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Nie można zapisać programu archiwizującego w %1: %2</translation>
    </message>
</context>
</TS>
