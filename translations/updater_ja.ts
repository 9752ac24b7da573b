<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>HTTP 認証が必要です</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>このサイトにアクセスするには、ユーザー名とパスワードを入力してください</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>ユーザー名:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>パスワード:</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>サイト:</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%2 の %1</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>ダウンロードの進行状況</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>%1 をダウンロードしています ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>ロックファイル %1 を書き込めませんでした</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>ダウンロードするファイルの URL を入力してください。

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>URL(&amp;U):</translation>
    </message>
    <message>
        <source>&amp;Download directory:</source>
        <translation>ダウンロード先フォルダー(&amp;D):</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>既定のファイル(&amp;F):</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%2 の %1</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>SSL エラー</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>無効な URL です: %1: %2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>既存のファイルの上書き</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>%1%2 という名前のファイルは既に存在します。上書きしますか?</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>ファイル %1 を保存できません: %2。</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>SSL エラーが発生しました:
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>%1 秒間データを受信していません</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>%1 バイトを %2 としてダウンロードしました
保存先:
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>ダウンロードに失敗しました:
%1。</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>署名をダウンロードできませんでした: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>アップデートをダウンロードできませんでした。インターネット接続を確認して、後でもう一度お試しください。</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2。</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>ダウンロードを取り消しました。</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>リダイレクトが多すぎます (%1 回を超えました)</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>HTTP 以外のアドレスへのリダイレクトを拒否しました</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>アップデートの確認</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>新しいバージョン (%1) が見つかりました。自動的にアップデートしますか?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>Web サイトを開く</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>アップデート %1 はまだダウンロードできません。後でもう一度お試しください。この問題が続く場合は、提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>サーバーのファイル一覧 %1 にファイル %2 がありません。</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>インストーラーに %1 が含まれていません。</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>%1 を起動できませんでした。</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

アーカイバーの出力:
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>アップデートをインストールできませんでした。後でもう一度お試しください。この問題が続く場合は、提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>アップデートの真正性を確認できなかったため、インストールしませんでした。後でもう一度お試しください。この問題が続く場合は、提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>%1 にダウンロード用のフォルダーを作成できません: %2。</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 は %2 バイトを超えています</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>https から暗号化されていない http へのリダイレクトを拒否しました</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>署名ファイルの形式が正しくありません (%1)</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>アーカイブを読み取れませんでした: %1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>アーカイブが署名と一致しません</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>署名ライブラリを開始できませんでした</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>組み込みの公開鍵の形式が正しくありません</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>大きすぎます</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>4 行ではありません</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>信頼されていないコメントがありません</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>署名の行が正しくありません</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>署名が minisign の旧アルゴリズムを使用しています。事前ハッシュ方式の署名のみ受け付けます</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>不明な署名アルゴリズムです</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>信頼済みコメントがありません</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>全体署名の行が正しくありません</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>署名が単一のファイルを指定していません</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>署名は %2 ではなく %1 のものです</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>信頼済みコメントが署名と一致しません</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>署名ファイルを読み取れませんでした: %1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>アップデーターがダウンロード用のフォルダーを作成できませんでした。一時フォルダーに書き込む権限があり、空き容量があることを確認してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>アップデートがサーバー上にありません。提供元がまだ公開を完了していない可能性があります。後でもう一度お試しいただき、この問題が続く場合は提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>アップデートサーバーがエラー (%1) を返したため、アップデートをダウンロードできませんでした。後でもう一度お試しください。この問題が続く場合は、提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>アップデーターが従わないリダイレクト</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>ダウンロードしたアップデートは真正性の確認に合格しなかったため、インストールしませんでした。後でもう一度お試しください。この問題が続く場合は、提供元にお問い合わせください。</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>サーバーがバイト %1 からダウンロードを再開しませんでした (HTTP %2、Content-Range %3)</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>保存されたままの形式を要求したのに、サーバーがファイルを %1 でエンコードして送信しました</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>サーバーが範囲要求に HTTP ステータス %1 で応答しました</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>サーバーが予告した %1 バイトを超えて送信しました</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>%2 バイト中 %1 バイトで接続が閉じられました</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>ディスクがいっぱいです: %1 にアップデートをダウンロードするための十分な空き容量がありません。そのディスクの空き容量を増やしてから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>書き込むのは %1 バイト、書き込めるのは %2 バイトです</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>さらに %1 バイト書き込むと空き容量が少なくなりすぎます</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>要求から %1 秒たっても完了していません</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>サーバーは %1 が変更されていないと応答しましたが、そのコピーは保存されていません</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>署名は、このプログラムが信頼していない鍵で作成されています</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>2 つの組み込み公開鍵が同じ鍵 ID を持っています</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 が署名と一致しません</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>このコンピューターのアップデートは組織によって管理されています。</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>詳細</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>アップデーターは %1 が最新であることを確認できませんでした: アップデートサーバーは %n 日間、最新のアップデート一覧を提供していません。インストール済みのバージョンは引き続き動作します。この状態が続く場合は、提供元にお問い合わせください。</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>サーバーが示すファイルは %1 バイトで、署名された %2 バイトではありません</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>サーバーが署名された %1 バイトを超えて送信しました</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>ファイルは %1 バイトで、署名された %2 バイトではありません</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>このコンピューターは従量制課金接続を使用しています。</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>更新プログラムは約 %1 MB をダウンロードします。</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>展開を中止しました。</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>インストーラーは zip アーカイブでも 7z アーカイブでもありません (先頭のバイト: %1)。</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>アーカイバーが時間内に終了しませんでした。</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>アーカイバー %1 を起動できませんでした: %2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>アーカイバーがクラッシュしました。</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>アーカイバーが終了コード %1 で失敗しました。
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>アーカイバーを %1 に書き込めませんでした: %2</translation>
    </message>
</context>
</TS>
