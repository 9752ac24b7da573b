#ifndef PARTIAL_RECORD_H
#define PARTIAL_RECORD_H

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The record kept beside a partly downloaded installer, so that a later
// request (in this run or the next) can ask for the rest instead of the whole.
// It says what the bytes are: the URL the run asked for (before redirects,
// never with a password), the validator the server gave them (a strong ETag or
// a Last-Modified date, sent back in If-Range) and how many there are.
//
// The format, strict, four lines each ending in LF and nothing else:
//
//   updater partial 1
//   url http://updates.example.com/files/KELVANTIR_Installer_Ver_3.2.1.exe
//   etag "5f3a-1b2c"              (or: last-modified Tue, 03 Jun 2025 10:00:00 GMT)
//   bytes 123456
struct PartialRecord
{
    enum class Validator { ETag, LastModified };

    QUrl url;
    Validator validatorKind = Validator::ETag;
    QByteArray validator;
    qint64 bytes = 0;

    bool operator==(const PartialRecord &other) const
    {
        return url == other.url && validatorKind == other.validatorKind && validator == other.validator
            && bytes == other.bytes;
    }
};

// A record is never larger; a longer file is not read.
constexpr qint64 partialRecordMaxSize = 4096;

// The record's text; empty when the record cannot be written in the format
// (a URL with a password or of another scheme, a weak or malformed validator,
// no bytes), so only what parsePartialRecord accepts is ever written.
QByteArray formatPartialRecord(const PartialRecord &record);
// The record, or nothing when text is not exactly in the format.
std::optional<PartialRecord> parsePartialRecord(const QByteArray &text);

// "<saved file>.record", beside the file it describes.
QString partialRecordPath(const QString &savedFile);
// Written whole (to a temporary file, then renamed over the old record).
bool writePartialRecord(const QString &path, const PartialRecord &record);
// Nothing when the file is missing, too large or malformed.
std::optional<PartialRecord> readPartialRecord(const QString &path);

#endif
