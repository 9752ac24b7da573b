// The partial installer's record: format, reading and writing.
#include "download/partial_record.h"
#include "rules/small_record.h"
#include "rules/update_names.h"

#include <QSaveFile>

namespace {

const QByteArray header("updater partial 1");
const QByteArray urlKey("url");
const QByteArray etagKey("etag");
const QByteArray lastModifiedKey("last-modified");
const QByteArray bytesKey("bytes");
// Room for the URL within the record's cap; more is no update URL.
constexpr int maxValueLength = 2048;

// Visible ASCII and, where allowed, the blank: nothing that could end a line
// or a header when the value is sent back.
bool plainValue(const QByteArray &value, bool blanks)
{
    // Empty values, values over 2048 bytes and values with a blank at either end are refused; a
    // blank inside is allowed only when blanks is true, as a Last-Modified date needs.
    if (value.isEmpty() || value.size() > maxValueLength || value.startsWith(' ') || value.endsWith(' '))
        return false;
    for (const char c : value) {
        if (!((c > ' ' && c < 0x7f) || (blanks && c == ' ')))
            return false;
    }
    return true;
}

// A strong entity tag: quoted, no "W/", no quote inside.
bool strongETag(const QByteArray &tag)
{
    // For "5f3a-1b2c" in quotes the inner text holds no quote and passes; W/"x" fails because it
    // does not start with a quote, and a lone quote fails the size check.
    return tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"')
        && !tag.mid(1, tag.size() - 2).contains('"') && plainValue(tag, false);
}

bool recordableUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    // Only http or https with a host qualify, and user name and password must both be empty, so no
    // credentials are written to disk.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.password().isEmpty() && url.userName().isEmpty();
}

bool validRecord(const PartialRecord &record)
{
    // A count of zero bytes describes nothing to continue, so such a record is neither written nor
    // accepted when read.
    if (!recordableUrl(record.url) || record.bytes <= 0)
        return false;
    return record.validatorKind == PartialRecord::Validator::ETag ? strongETag(record.validator)
                                                                  : plainValue(record.validator, true);
}

} // namespace

QByteArray formatPartialRecord(const PartialRecord &record)
{
    if (!validRecord(record))
        return QByteArray();
    const QByteArray url = record.url.toEncoded();
    // The encoded form must pass plainValue as well, which also bounds it to 2048 bytes.
    if (!plainValue(url, false))
        return QByteArray();
    // The validator's kind picks the key its line is written under; parsing maps that key back to
    // the kind.
    const QByteArray &validatorKey = record.validatorKind == PartialRecord::Validator::ETag ? etagKey
                                                                                            : lastModifiedKey;
    return SmallRecord::format(
        header,
        {{urlKey, url}, {validatorKey, record.validator}, {bytesKey, SmallRecord::numberText(record.bytes)}});
}

std::optional<PartialRecord> parsePartialRecord(const QByteArray &text)
{
    // Oversized text is refused before parsing, with the same cap readPartialRecord puts on the
    // file.
    if (text.size() > partialRecordMaxSize)
        return std::nullopt;
    const std::optional<SmallRecord::Fields> fields = SmallRecord::parse(text, header);
    // Exactly three fields: the first and last keys are checked here, the middle one below.
    if (!fields || fields->size() != 3 || fields->at(0).first != urlKey || fields->at(2).first != bytesKey)
        return std::nullopt;

    PartialRecord record;
    const QByteArray &url = fields->at(0).second;
    if (!plainValue(url, false))
        return std::nullopt;
    record.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    // Only the form this program writes: what it reads back it sends again.
    if (record.url.toEncoded() != url)
        return std::nullopt;

    const QByteArray &validatorKey = fields->at(1).first;
    if (validatorKey == etagKey)
        record.validatorKind = PartialRecord::Validator::ETag;
    else if (validatorKey == lastModifiedKey)
        record.validatorKind = PartialRecord::Validator::LastModified;
    else
        return std::nullopt;
    record.validator = fields->at(1).second;

    record.bytes = SmallRecord::numberValue(fields->at(2).second);
    // A negative number is refused here, and validRecord refuses zero.
    if (record.bytes < 0 || !validRecord(record))
        return std::nullopt;
    return record;
}

QString partialRecordPath(const QString &savedFile)
{
    return savedFile + UpdateNames::partialRecordSuffix;
}

bool writePartialRecord(const QString &path, const PartialRecord &record)
{
    const QByteArray text = formatPartialRecord(record);
    if (text.isEmpty())
        return false;
    // QSaveFile replaces the old record only on commit, so a failed open or write leaves the
    // previous record as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

std::optional<PartialRecord> readPartialRecord(const QString &path)
{
    const std::optional<QByteArray> text = SmallRecord::readFile(path, partialRecordMaxSize);
    return text ? parsePartialRecord(*text) : std::nullopt;
}
