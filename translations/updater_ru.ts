<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>Требуется HTTP-аутентификация</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>Для доступа к этому сайту необходимо указать имя пользователя и пароль</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Имя пользователя:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>Сайт:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 на %2</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>Ход загрузки</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>Загрузка %1 ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>не удалось записать его файл блокировки %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>Введите URL файла, который нужно загрузить.

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Загрузить</translation>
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
        <translation>&amp;Папка загрузок:</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>&amp;Файл по умолчанию:</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 на %2</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>Ошибки SSL</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>Недопустимый URL: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>Перезаписать существующий файл</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>Файл с именем %1%2 уже существует. Перезаписать?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>Не удалось сохранить файл %1: %2.</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>Произошла одна или несколько ошибок SSL:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Не удалось записать %1: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>Нет данных в течение %1 с</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>Загружено байт: %1, файл %2
в
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>Ошибка загрузки:
%1.</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>Не удалось загрузить подпись: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>Не удалось загрузить обновление. Проверьте подключение к Интернету и повторите попытку позже.</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Загрузка отменена.</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>Слишком много перенаправлений (больше %1)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>Перенаправление на адрес не по HTTP отклонено</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Проверка обновлений</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>Обнаружена новая версия программы (%1). Обновить автоматически?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Перейти на сайт</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Обновление %1 пока недоступно для загрузки. Повторите попытку позже. Если это повторяется, обратитесь к поставщику.</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>Список файлов %1 на сервере не содержит файла %2.</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>Установщик не содержит %1.</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>Не удалось запустить %1.</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

Вывод архиватора:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Не удалось установить обновление. Повторите попытку позже. Если это повторяется, обратитесь к поставщику.</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Не удалось проверить подлинность обновления, поэтому оно не установлено. Повторите попытку позже. Если это повторяется, обратитесь к поставщику.</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>Не удалось создать папку для загрузок в %1: %2.</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>Размер %1 превышает %2 байт</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>Перенаправление с https на незашифрованный http отклонено</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>Файл подписи повреждён (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>Не удалось прочитать архив: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>Архив не соответствует своей подписи</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>Не удалось запустить библиотеку подписей</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>Встроенный открытый ключ повреждён</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>слишком большой</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>не четыре строки</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>нет недоверенного комментария</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>неверная строка подписи</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>Подпись использует устаревший алгоритм minisign; принимаются только подписи с предварительным хешированием</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>неизвестный алгоритм подписи</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>нет доверенного комментария</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>неверная строка общей подписи</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>Подпись не указывает единственный файл</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>Подпись относится к %1, а не к %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>Доверенный комментарий не соответствует своей подписи</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>Не удалось прочитать файл подписи: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>Программе обновления не удалось создать папку для загрузок. Убедитесь, что у вас есть право записи во временную папку и в ней есть свободное место, и повторите попытку.</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>Обновления нет на сервере. Возможно, поставщик ещё не закончил его публикацию. Повторите попытку позже или обратитесь к поставщику, если это повторяется.</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Сервер обновлений ответил ошибкой (%1), поэтому обновление не удалось загрузить. Повторите попытку позже. Если это повторяется, обратитесь к поставщику.</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>перенаправление, по которому программа обновления не переходит</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>Загруженное обновление не прошло проверку подлинности, поэтому оно не установлено. Повторите попытку позже. Если это повторяется, обратитесь к поставщику.</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>Сервер не продолжил загрузку с байта %1 (HTTP %2, Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>Сервер отправил файл в кодировке %1, хотя он был запрошен в исходном виде</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>Сервер ответил на запрос диапазона с HTTP-статусом %1</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>Сервер отправил больше объявленного числа байт (%1)</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>Соединение закрыто после %1 из %2 байт</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>Диск заполнен: в %1 недостаточно свободного места для загрузки обновления. Освободите место на этом диске и повторите попытку.</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>Байт к записи: %1, разрешено записать: %2</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>Ещё %1 байт оставили бы слишком мало свободного места</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>Не завершено через %1 с после запроса</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>Сервер ответил, что %1 не изменился, но его копия не сохранена</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>Подпись создана ключом, которому эта программа не доверяет</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>Два встроенных открытых ключа имеют одинаковый идентификатор</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 не соответствует своей подписи</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>Обновлениями на этом компьютере управляет ваша организация.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Подробности</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>Программе обновления не удалось убедиться, что %1 обновлён: сервер обновлений уже %n день не предлагает актуальный список обновлений. Установленная версия продолжает работать. Если это продолжится, обратитесь к поставщику.</numerusform>
            <numerusform>Программе обновления не удалось убедиться, что %1 обновлён: сервер обновлений уже %n дня не предлагает актуальный список обновлений. Установленная версия продолжает работать. Если это продолжится, обратитесь к поставщику.</numerusform>
            <numerusform>Программе обновления не удалось убедиться, что %1 обновлён: сервер обновлений уже %n дней не предлагает актуальный список обновлений. Установленная версия продолжает работать. Если это продолжится, обратитесь к поставщику.</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>Сервер указывает файл размером %1 байт, а не подписанные %2 байт</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>Сервер отправил больше подписанного числа байт (%1)</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>Размер файла %1 байт, а не подписанные %2 байт</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>Этот компьютер использует лимитное подключение.</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>Обновление загрузит около %1 МБ.</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>Распаковка остановлена.</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>Установщик не является ни zip-, ни 7z-архивом (его первые байты: %1).</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>Архиватор не завершил работу вовремя.</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>Не удалось запустить архиватор %1: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>Архиватор аварийно завершил работу.</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>Архиватор завершился с ошибкой, код выхода %1.
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>Не удалось записать архиватор в %1: %2</translation>
    </message>
</context>
</TS>
