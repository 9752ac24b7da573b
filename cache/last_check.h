#ifndef LAST_CHECK_H
#define LAST_CHECK_H

#include <QByteArray>
#include <QString>

// When this user's run last asked the server about a product, kept in the
// user cache (cache/user_cache.h) as "checked-<product>":
//
//   updater checked 1
//   at 1765700000        seconds since 1970 (UTC)
//
// Only a policy's least time between checks reads it.
namespace LastCheck {

// The record's text and back; parse gives -1 for a text not exactly in the format.
QByteArray format(qint64 at);
qint64 parse(const QByteArray &text);

// The time of the product's last check; -1 when none is kept (or unusable).
qint64 load(const QString &product);
// False when it could not be kept (no cache): the run goes on.
bool store(const QString &product, qint64 at);

} // namespace LastCheck

#endif
