// The partial installer's record: format, reading and writing.
#include "download/partial_record.h"
#include "download/transfer_rules.h"
#include "update/update_names.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

const QByteArray header("updater partial 1");
const QByteArray urlKey("url ");
const QByteArray etagKey("etag ");
const QByteArray lastModifiedKey("last-modified ");
const QByteArray bytesKey("bytes ");
// Room for the URL within the record's cap; more is no update URL.
constexpr int maxValueLength = 2048;

// Visible ASCII and, where allowed, the blank: nothing that could end a line
// or a header when the value is sent back.
bool plainValue(const QByteArray &value, bool blanks)
{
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
    return tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"')
        && !tag.mid(1, tag.size() - 2).contains('"') && plainValue(tag, false);
}

bool recordableUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.password().isEmpty() && url.userName().isEmpty();
}

bool validRecord(const PartialRecord &record)
{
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
    if (!plainValue(url, false))
        return QByteArray();
    const QByteArray &validatorKey = record.validatorKind == PartialRecord::Validator::ETag ? etagKey
                                                                                            : lastModifiedKey;
    return header + '\n' + urlKey + url + '\n' + validatorKey + record.validator + '\n' + bytesKey
        + QByteArray::number(record.bytes) + '\n';
}

std::optional<PartialRecord> parsePartialRecord(const QByteArray &text)
{
    if (text.size() > partialRecordMaxSize || !text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() != 4 || lines[0] != header || !lines[1].startsWith(urlKey)
        || !lines[3].startsWith(bytesKey))
        return std::nullopt;

    PartialRecord record;
    const QByteArray url = lines[1].mid(urlKey.size());
    if (!plainValue(url, false))
        return std::nullopt;
    record.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    // Only the form this program writes: what it reads back it sends again.
    if (record.url.toEncoded() != url)
        return std::nullopt;

    if (lines[2].startsWith(etagKey)) {
        record.validatorKind = PartialRecord::Validator::ETag;
        record.validator = lines[2].mid(etagKey.size());
    } else if (lines[2].startsWith(lastModifiedKey)) {
        record.validatorKind = PartialRecord::Validator::LastModified;
        record.validator = lines[2].mid(lastModifiedKey.size());
    } else {
        return std::nullopt;
    }

    const QByteArray bytes = lines[3].mid(bytesKey.size());
    // No leading zero either: one record, one way to write it.
    record.bytes = bytes.startsWith('0') ? -1 : plainNumber(bytes);
    if (record.bytes < 0)
        return std::nullopt;

    if (!validRecord(record))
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
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

std::optional<PartialRecord> readPartialRecord(const QString &path)
{
    // Opening anything but a plain file (a pipe) could wait for ever.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte over the cap tells a long file from one at the cap.
    return parsePartialRecord(file.read(partialRecordMaxSize + 1));
}
