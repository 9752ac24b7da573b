// A saved listing, cut into lines as the scans read it, through the changelist
// and installer line matches.
#include "rules/listing_match.h"

#include <QByteArray>
#include <QString>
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
    const QByteArray listing(reinterpret_cast<const char *>(data), int(size));
    int start = 0;
    while (start < listing.size()) {
        int end = listing.indexOf('\n', start);
        end = end < 0 ? listing.size() : end + 1;
        const QString line = QString::fromUtf8(listing.mid(start, end - start));
        start = end;

        const QString bare = withoutWhiteSpace(line);
        for (const QChar c : bare)
            check(!c.isSpace());

        const bool product = isChangelistLine(line, QStringLiteral("KELVANTIR_Changelist.txt"));
        // The name of a run without a product is a suffix of every product's name.
        check(!product || isChangelistLine(line, QStringLiteral("Changelist.txt")));
        // White space never decides a match.
        check(product == isChangelistLine(bare, QStringLiteral("KELVANTIR_Changelist.txt")));
        check(isChangelistLine(line, QStringLiteral("BrindleQuarry_Changelist.txt"))
              == isChangelistLine(QStringLiteral(" ") + line + QStringLiteral("\r\n"),
                                  QStringLiteral("BrindleQuarry_Changelist.txt")));

        const bool installer = isInstallerLine(line, QStringLiteral("KELVANTIR_Installer_Ver_3.2.1"));
        check(!installer || isInstallerLine(line, QStringLiteral("KELVANTIR_Installer_Ver_3.2")));
        check(installer == isInstallerLine(bare, QStringLiteral("KELVANTIR_Installer_Ver_3.2.1")));
    }
    return 0;
}
