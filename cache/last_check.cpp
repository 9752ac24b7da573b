/*
 * Formats and parses a one-field record of the last check time, and reads or writes it per product
 * through a capped product file in the user cache.
 */
#include "cache/last_check.h"
#include "cache/user_cache.h"
#include "rules/small_record.h"

#include <optional>

namespace LastCheck {

namespace {

const QByteArray magicLine = "updater checked 1";
const UserCache::ProductFile file{QStringLiteral("checked-"), 256};

} // namespace

QByteArray format(qint64 at)
{
    return SmallRecord::format(magicLine, {{"at", SmallRecord::numberText(at)}});
}

qint64 parse(const QByteArray &text)
{
    const std::optional<SmallRecord::Fields> fields = SmallRecord::parse(text, magicLine);
    // The record must hold exactly one field, named "at"; anything else gives -1, as a missing
    // file does in load.
    if (!fields || fields->size() != 1 || fields->first().first != "at")
        return -1;
    return SmallRecord::numberValue(fields->first().second);
}

qint64 load(const QString &product)
{
    const std::optional<QByteArray> text = file.read(product);
    return text ? parse(*text) : -1;
}

bool store(const QString &product, qint64 at)
{
    return file.write(product, format(at));
}

} // namespace LastCheck
