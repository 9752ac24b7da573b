// A changelist's first line, as the server sends it, through the update
// decision, the version text and its safety check. A version that passes the
// check must name one file in the download directory and one file in the
// server's files directory, and nothing else.
#include "download/output_path.h"
#include "rules/version_rules.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

const QString baseUrl = QStringLiteral("http://updates.example.com/files/");
const QString stem = QStringLiteral("KELVANTIR_Installer_Ver_");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // Only the first line is ever read, terminator included.
    const int end = bytes.indexOf('\n');
    const QString firstLine = QString::fromUtf8(end < 0 ? bytes : bytes.left(end + 1));

    const QString local = QStringLiteral("3.1 [notes]\n");
    const bool offered = offersUpdate(firstLine, local);
    check(offered == offersUpdate(local, firstLine));
    check(!offersUpdate(firstLine, firstLine));

    const QString version = versionText(firstLine);
    check(!version.contains(QLatin1Char(' ')) && !version.contains(QLatin1Char('[')));
    if (!unsafeVersionReason(version).isEmpty())
        return 0;

    const QString baseName = stem + version;
    // The installer URL as the version check writes it and the download start reads it.
    const QUrl url = QUrl::fromUserInput((baseUrl + baseName + QStringLiteral(".exe")).trimmed());
    if (url.isValid()) {
        check(url.scheme() == QLatin1String("http"));
        check(url.host() == QLatin1String("updates.example.com"));
        check(!url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty() && url.port() == -1);
        const QString path = url.path(QUrl::FullyDecoded);
        check(path.startsWith(QLatin1String("/files/")));
        check(path.indexOf(QLatin1Char('/'), 7) == -1);
        check(QUrl(baseUrl).resolved(url) == url);
    }

    // The archive and its signature in the download directory.
    const QString directory = QDir::tempPath();
    for (const QString &name :
         {baseName + QStringLiteral(".zip"), baseName + QStringLiteral(".zip.minisig")}) {
        const OutputPath out = outputPathFor(directory, name);
        check(out.inDirectory);
        check(QFileInfo(out.fileName).absolutePath() == QDir::cleanPath(directory));
        check(QFileInfo(out.fileName).fileName() == name);
    }
    return 0;
}
