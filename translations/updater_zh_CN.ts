<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Dialog</name>
    <message>
        <source>Http authentication required</source>
        <translation>需要 HTTP 身份验证</translation>
    </message>
    <message>
        <source>You need to supply a Username and a Password to access this site</source>
        <translation>您需要提供用户名和密码才能访问此站点</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Site:</source>
        <translation>站点：</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%2 上的 %1</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Download Progress</source>
        <translation>下载进度</translation>
    </message>
    <message>
        <source>Downloading %1 ...</source>
        <translation>正在下载 %1 ...</translation>
    </message>
</context>
<context>
    <name>RunDirectory</name>
    <message>
        <source>its lock file %1 could not be written</source>
        <translation>无法写入其锁文件 %1</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Please enter the URL of a file you want to download.

</source>
        <translation>请输入要下载的文件的 URL。

</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>URL(&amp;U)：</translation>
    </message>
    <message>
        <source>&amp;Download directory:</source>
        <translation>下载目录(&amp;D)：</translation>
    </message>
    <message>
        <source>Default &amp;file:</source>
        <translation>默认文件(&amp;F)：</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%2 上的 %1</translation>
    </message>
    <message>
        <source>SSL Errors</source>
        <translation>SSL 错误</translation>
    </message>
    <message>
        <source>Invalid URL: %1: %2</source>
        <translation>无效的 URL：%1：%2</translation>
    </message>
    <message>
        <source>Overwrite Existing File</source>
        <translation>覆盖现有文件</translation>
    </message>
    <message>
        <source>There already exists a file called %1%2.Overwrite?</source>
        <translation>已存在名为 %1%2 的文件。是否覆盖？</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>无法保存文件 %1：%2。</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred:
%1</source>
        <translation>发生了一个或多个 SSL 错误：
%1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>No data received for %1 seconds</source>
        <translation>%1 秒内未收到数据</translation>
    </message>
    <message>
        <source>Downloaded %1 bytes to %2
in
%3</source>
        <translation>已将 %1 字节下载为 %2
位于
%3</translation>
    </message>
    <message>
        <source>Download failed:
%1.</source>
        <translation>下载失败：
%1。</translation>
    </message>
    <message>
        <source>The signature could not be downloaded: %1</source>
        <translation>无法下载签名：%1</translation>
    </message>
    <message>
        <source>The update could not be downloaded. Please check your internet connection and try again later.</source>
        <translation>无法下载更新。请检查您的互联网连接，稍后再试。</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>下载已取消。</translation>
    </message>
    <message>
        <source>Too many redirects (more than %1)</source>
        <translation>重定向次数过多（超过 %1 次）</translation>
    </message>
    <message>
        <source>Redirect to a non-HTTP address refused</source>
        <translation>已拒绝重定向到非 HTTP 地址</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>New software version (%1) detected, would you like to update automatically?</source>
        <translation>检测到新的软件版本（%1），是否自动更新？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Visit website</source>
        <translation>访问网站</translation>
    </message>
    <message>
        <source>The update %1 is not available for download yet. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>更新 %1 尚不能下载。请稍后再试。如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>The server&apos;s listing %1 names no file %2.</source>
        <translation>服务器的文件列表 %1 中没有文件 %2。</translation>
    </message>
    <message>
        <source>The installer does not contain %1.</source>
        <translation>安装程序不包含 %1。</translation>
    </message>
    <message>
        <source>%1 could not be started.</source>
        <translation>无法启动 %1。</translation>
    </message>
    <message>
        <source>

Archiver output:
%1</source>
        <translation>

压缩程序输出：
%1</translation>
    </message>
    <message>
        <source>The update could not be installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>无法安装更新。请稍后再试。如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>The update could not be checked for authenticity, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>无法验证更新的真实性，因此未安装。请稍后再试。如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>Unable to create a directory for the downloads in %1: %2.</source>
        <translation>无法在 %1 中为下载创建文件夹：%2。</translation>
    </message>
    <message>
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 大于 %2 字节</translation>
    </message>
    <message>
        <source>Redirect from https to plain http refused</source>
        <translation>已拒绝从 https 重定向到未加密的 http</translation>
    </message>
    <message>
        <source>The signature file is malformed (%1)</source>
        <translation>签名文件格式错误（%1）</translation>
    </message>
    <message>
        <source>The archive could not be read: %1</source>
        <translation>无法读取压缩包：%1</translation>
    </message>
    <message>
        <source>The archive does not match its signature</source>
        <translation>压缩包与其签名不匹配</translation>
    </message>
    <message>
        <source>The signature library could not be started</source>
        <translation>无法启动签名库</translation>
    </message>
    <message>
        <source>The compiled-in public key is malformed</source>
        <translation>内置公钥格式错误</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>过大</translation>
    </message>
    <message>
        <source>not four lines</source>
        <translation>不是四行</translation>
    </message>
    <message>
        <source>no untrusted comment</source>
        <translation>缺少不受信任的注释</translation>
    </message>
    <message>
        <source>bad signature line</source>
        <translation>签名行无效</translation>
    </message>
    <message>
        <source>The signature uses minisign&apos;s legacy algorithm; only prehashed signatures are accepted</source>
        <translation>该签名使用 minisign 的旧算法；仅接受预哈希签名</translation>
    </message>
    <message>
        <source>unknown signature algorithm</source>
        <translation>未知的签名算法</translation>
    </message>
    <message>
        <source>no trusted comment</source>
        <translation>缺少受信任的注释</translation>
    </message>
    <message>
        <source>bad global signature line</source>
        <translation>全局签名行无效</translation>
    </message>
    <message>
        <source>The signature names no single file</source>
        <translation>签名未指明单个文件</translation>
    </message>
    <message>
        <source>The signature is for %1, not for %2</source>
        <translation>签名针对的是 %1，而不是 %2</translation>
    </message>
    <message>
        <source>The trusted comment does not match its signature</source>
        <translation>受信任的注释与其签名不匹配</translation>
    </message>
    <message>
        <source>The signature file could not be read: %1</source>
        <translation>无法读取签名文件：%1</translation>
    </message>
    <message>
        <source>The updater could not make a folder for its downloads. Please check that you may write to your temporary folder and that it has free space, then try again.</source>
        <translation>更新程序无法为其下载创建文件夹。请检查您是否有权写入临时文件夹以及其中是否有可用空间，然后重试。</translation>
    </message>
    <message>
        <source>The update is not on the server. The vendor may not have finished publishing it yet. Please try again later, or contact the vendor if this keeps happening.</source>
        <translation>服务器上没有该更新。供应商可能尚未完成发布。请稍后再试；如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>The update server answered with an error (%1), so the update could not be downloaded. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>更新服务器返回了错误（%1），因此无法下载更新。请稍后再试。如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>a redirect the updater does not follow</source>
        <translation>更新程序不会跟随的重定向</translation>
    </message>
    <message>
        <source>The downloaded update did not pass the authenticity check, so it was not installed. Please try again later. If this keeps happening, contact the vendor.</source>
        <translation>下载的更新未通过真实性检查，因此未安装。请稍后再试。如果此问题持续出现，请联系供应商。</translation>
    </message>
    <message>
        <source>The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)</source>
        <translation>服务器未从第 %1 字节继续下载（HTTP %2，Content-Range %3）</translation>
    </message>
    <message>
        <source>The server sent the file encoded as %1, though asked for it as stored</source>
        <translation>服务器以 %1 编码发送了文件，但请求的是原样存储的文件</translation>
    </message>
    <message>
        <source>The server answered a range with HTTP status %1</source>
        <translation>服务器以 HTTP 状态 %1 响应了范围请求</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes it announced</source>
        <translation>服务器发送的数据超过了其声明的 %1 字节</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes</source>
        <translation>连接在 %2 字节中的 %1 字节后关闭</translation>
    </message>
    <message>
        <source>The disk is full: there is not enough free space in %1 to download the update. Please free some space on that disk and try again.</source>
        <translation>磁盘已满：%1 中没有足够的可用空间来下载更新。请释放该磁盘上的空间，然后重试。</translation>
    </message>
    <message>
        <source>%1 bytes to write, %2 bytes may be written</source>
        <translation>要写入 %1 字节，允许写入 %2 字节</translation>
    </message>
    <message>
        <source>%1 more bytes would leave too little free space</source>
        <translation>再写入 %1 字节将导致可用空间过少</translation>
    </message>
    <message>
        <source>Not complete %1 seconds after the request</source>
        <translation>请求后 %1 秒仍未完成</translation>
    </message>
    <message>
        <source>The server answered that %1 is unchanged, but no copy of it is kept</source>
        <translation>服务器回复 %1 未更改，但未保留其副本</translation>
    </message>
    <message>
        <source>The signature was made with a key this program does not trust</source>
        <translation>签名所用的密钥不受此程序信任</translation>
    </message>
    <message>
        <source>Two compiled-in public keys share a key id</source>
        <translation>两个内置公钥的密钥 ID 相同</translation>
    </message>
    <message>
        <source>%1 does not match its signature</source>
        <translation>%1 与其签名不匹配</translation>
    </message>
    <message>
        <source>Updates on this computer are managed by your organization.</source>
        <translation>此计算机上的更新由您的组织管理。</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
    <message numerus="yes">
        <source>The updater could not make sure that %1 is up to date: for %n days the update server has offered no current update list. The installed version keeps working. If this goes on, contact the vendor.</source>
        <translation>
            <numerusform>更新程序无法确认 %1 是否为最新版本：更新服务器已有 %n 天未提供当前的更新列表。已安装的版本仍可继续使用。如果这种情况持续，请联系供应商。</numerusform>
        </translation>
    </message>
    <message>
        <source>The server names a file of %1 bytes, not the %2 bytes signed for</source>
        <translation>服务器给出的文件为 %1 字节，而不是签名的 %2 字节</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes signed for</source>
        <translation>服务器发送的数据超过了签名的 %1 字节</translation>
    </message>
    <message>
        <source>The file has %1 bytes, not the %2 bytes signed for</source>
        <translation>文件有 %1 字节，而不是签名的 %2 字节</translation>
    </message>
    <message>
        <source>This computer is on a metered connection.</source>
        <translation>此计算机正在使用按流量计费的连接。</translation>
    </message>
    <message>
        <source>The update downloads about %1 MB.</source>
        <translation>此更新将下载约 %1 MB。</translation>
    </message>
</context>
<context>
    <name>Zip7z</name>
    <message>
        <source>The unpack was stopped.</source>
        <translation>解压已停止。</translation>
    </message>
    <message>
        <source>The installer is neither a zip nor a 7z archive (its first bytes: %1).</source>
        <translation>安装程序既不是 zip 也不是 7z 压缩包（其开头字节：%1）。</translation>
    </message>
    <message>
        <source>The archiver did not finish in time.</source>
        <translation>压缩程序未能按时完成。</translation>
    </message>
    <message>
        <source>The archiver %1 could not be started: %2</source>
        <translation>无法启动压缩程序 %1：%2</translation>
    </message>
    <message>
        <source>The archiver crashed.</source>
        <translation>压缩程序崩溃。</translation>
    </message>
    <message>
        <source>The archiver failed with exit code %1.
%2</source>
        <translation>压缩程序失败，退出代码为 %1。
%2</translation>
    </message>
    <message>
        <source>The archiver could not be written to %1: %2</source>
        <translation>无法将压缩程序写入 %1：%2</translation>
    </message>
</context>
</TS>
