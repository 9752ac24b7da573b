/*
 * Writes and reads the updater's small "key value" records and reads their files under a size cap.
 * format and parse are inverses for keys without blanks and values without line feeds. numberText
 * and numberValue pair the same way through canonicalNumber. readFile checks the path with
 * fileRefusal before opening it.
 */
#include "rules/small_record.h"
#include "rules/transfer_rules.h"

#include <QFile>

namespace SmallRecord {

QByteArray format(const QByteArray &magic, const Fields &fields)
{
    // With empty magic the record has no header line and starts with its first field.
    QByteArray text = magic.isEmpty() ? QByteArray() : magic + '\n';
    for (const auto &field : fields)
        text += field.first + ' ' + field.second + '\n';
    return text;
}

std::optional<Fields> parse(const QByteArray &text, const QByteArray &magic)
{
    if (!text.endsWith('\n'))
        return std::nullopt;
    // The final line feed is cut before splitting, so "m\na 1\n" gives ["m", "a 1"]; split always
    // returns at least one piece, so takeFirst has one.
    QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (!magic.isEmpty() && lines.takeFirst() != magic)
        return std::nullopt;
    Fields fields;
    for (const QByteArray &line : lines) {
        // Only the first blank separates key from value, so a value may hold blanks or be empty
        // ("a " gives key "a", value ""). An empty line, or one that starts with a blank, is
        // refused.
        const int space = line.indexOf(' ');
        if (space <= 0)
            return std::nullopt;
        fields.append({line.left(space), line.mid(space + 1)});
    }
    return fields;
}

QByteArray numberText(qint64 value)
{
    return QByteArray::number(value);
}

qint64 numberValue(const QByteArray &value)
{
    // Any non-canonical text, such as "007" or "", yields -1.
    return canonicalNumber(value);
}

QString fileRefusal(const QFileInfo &file, qint64 cap)
{
    if (file.isSymLink())
        return QStringLiteral("it is a link");
    if (!file.isFile())
        return QStringLiteral("it is not a regular file");
    // A negative cap means any size passes.
    if (cap >= 0 && file.size() > cap)
        return QStringLiteral("it is larger than %1 bytes").arg(cap);
    return QString();
}

std::optional<QByteArray> readFile(const QString &path, qint64 cap)
{
    // Opening anything but a plain file (a pipe) could wait for ever.
    if (!fileRefusal(QFileInfo(path), cap).isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte over the cap tells a file that grew from one at the cap.
    const QByteArray bytes = file.read(cap + 1);
    // A read error also refuses the whole file, even if some bytes arrived.
    if (bytes.size() > cap || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace SmallRecord
