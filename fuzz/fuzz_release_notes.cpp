// A downloaded changelist, as the server sends it, through the notes the
// prompt shows under its details button: within the cap, no control
// character but tab, no blank line at either end.
#include "rules/release_notes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString notes = releaseNotes(bytes);
    if (notes.isEmpty())
        return 0;

    check(notes.toUtf8().size() <= releaseNotesMaxBytes);
    const QStringList lines = notes.split(QLatin1Char('\n'));
    check(lines.size() <= releaseNotesMaxLines);
    check(!lines.first().trimmed().isEmpty() && !lines.last().trimmed().isEmpty());
    for (const QChar c : notes) {
        const ushort u = c.unicode();
        check(u == '\t' || u == '\n' || (u >= 0x20 && u < 0x7f) || u > 0x9f);
    }
    // A cut never leaves half a character behind.
    check(QString::fromUtf8(notes.toUtf8()) == notes);
    return 0;
}
