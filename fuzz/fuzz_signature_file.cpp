// A signature file, as the server sends it, through the parser and the whole
// check of a small archive. The input also goes through the public key parser.
// The corpus holds real minisign signatures of the archive below under the key
// below, so the fuzzer starts from inputs that pass every step.
#include "rules/signature.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

const QByteArray publicKey("RWSs1G/YoGGPCSCKWRsW3gYjBbjz0aif0xPEnfL6O6NxHWTAA01sLEJQ");
const QString served = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe");
QString archivePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    archivePath = QDir::tempPath() + QStringLiteral("/updater-fuzz-%1.zip").arg(getpid());
    QFile archive(archivePath);
    check(archive.open(QIODevice::WriteOnly) && archive.write("KELVANTIR installer fixture\n") == 28);
    std::atexit([] { QFile::remove(archivePath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));

    MinisignPublicKey anyKey;
    if (parsePublicKey(text, &anyKey).isEmpty())
        check(anyKey.keyId.size() == 8 && anyKey.key.size() == 32);

    MinisignSignature signature;
    if (!parseSignatureFile(text, &signature).isEmpty())
        return 0;
    check(signature.keyId.size() == 8 && signature.signature.size() == 64
          && signature.globalSignature.size() == 64);
    check(!signature.trustedComment.contains('\n'));

    MinisignPublicKey key;
    check(parsePublicKey(publicKey, &key).isEmpty());
    const QString refusal = signatureRefusal(archivePath, served, {key}, signature);
    // Whatever passes names the archive as served.
    check(!refusal.isEmpty() || trustedCommentRefusal(signature.trustedComment, served).isEmpty());
    return 0;
}
