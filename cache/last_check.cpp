#include "cache/last_check.h"
#include "cache/user_cache.h"

#include <QList>
#include <optional>

namespace LastCheck {

namespace {

const QByteArray magicLine = "updater checked 1";
constexpr qint64 recordCap = 256;

QString fileName(const QString &product)
{
    return QStringLiteral("checked-") + product;
}

QByteArray format(qint64 at)
{
    return magicLine + "\nat " + QByteArray::number(at) + '\n';
}

std::optional<qint64> parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != 3 || lines[0] != magicLine || !lines[2].isEmpty() || !lines[1].startsWith("at "))
        return std::nullopt;
    const QByteArray digits = lines[1].mid(3);
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return digits.toLongLong();
}

} // namespace

qint64 load(const QString &product)
{
    const std::optional<QByteArray> text = UserCache::read(fileName(product), recordCap);
    if (!text)
        return -1;
    return parse(*text).value_or(-1);
}

bool store(const QString &product, qint64 at)
{
    return UserCache::write(fileName(product), format(at), recordCap);
}

} // namespace LastCheck
