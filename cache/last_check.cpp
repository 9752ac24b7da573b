#include "cache/last_check.h"
#include "cache/user_cache.h"
#include "rules/transfer_rules.h"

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
    const qint64 at = plainNumber(lines[1].mid(3));
    if (at < 0)
        return std::nullopt;
    return at;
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
