/*
 * Reads the install identifier from the user cache, accepting it only as 32 lowercase hex digits.
 * Otherwise it draws 16 random bytes from the system generator, hex-encodes them and tries to keep
 * them.
 */
#include "cache/install_id.h"
#include "cache/user_cache.h"

#include <QDebug>
#include <QRandomGenerator>

namespace {

const QString fileName = QStringLiteral("install-id");
constexpr int idBytes = 16;

} // namespace

bool isInstallId(const QByteArray &text)
{
    if (text.size() != 2 * idBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray installId()
{
    // The cap allows the 32 digits plus the newline written after them.
    const std::optional<QByteArray> kept = UserCache::read(fileName, 2 * idBytes + 1);
    // trimmed drops the trailing newline. Uppercase hex or any other length makes a new
    // identifier.
    if (kept && isInstallId(kept->trimmed()))
        return kept->trimmed();
    quint32 words[idBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    // toHex gives two lowercase digits per byte, so 16 bytes become the 32 that isInstallId
    // expects.
    const QByteArray id = QByteArray(reinterpret_cast<const char *>(words), idBytes).toHex();
    // A failed write still returns the new identifier; only this run uses it.
    if (!UserCache::write(fileName, id + '\n', 2 * idBytes + 1))
        qInfo() << "The install's identifier could not be kept: its place in staged rollouts is new each run";
    return id;
}
