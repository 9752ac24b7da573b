#ifndef SMALL_RECORD_H
#define SMALL_RECORD_H

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The small text records the updater keeps for itself (the user cache's
// entries, the partial download's record): a magic line naming the record
// and its version, then one "key value" line a field, every line ending in a
// line feed:
//
//   updater trust 1
//   accepted 1765700000
//
// Each record says which keys it takes, in which order; this says only how
// they are written, and how a record's file is read: a plain file, never
// through a link, never more than the record's size cap.
namespace SmallRecord {

using Fields = QList<QPair<QByteArray, QByteArray>>;

// magic (none when empty), then the fields; a key has no blank or line feed,
// a value no line feed.
QByteArray format(const QByteArray &magic, const Fields &fields);

// The fields of text in their order, or nothing when it does not start with
// magic's line (when given) or a line is no "key value" ending in a line feed.
std::optional<Fields> parse(const QByteArray &text, const QByteArray &magic);

// A number field's value: decimal digits written one way only (no sign, no
// leading zero), as format writes them; -1 for anything else.
QByteArray numberText(qint64 value);
qint64 numberValue(const QByteArray &value);

// Why file may not be read as a record of at most cap bytes (a link, no
// regular file, larger than cap; cap < 0: any size), or empty when it may.
QString fileRefusal(const QFileInfo &file, qint64 cap);

// The bytes of path, or nothing when fileRefusal refuses it, it cannot be
// read or it grew past cap while being read.
std::optional<QByteArray> readFile(const QString &path, qint64 cap);

} // namespace SmallRecord

#endif
