#include "app/update.h"
#include "rules/update_names.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {

// Enough to recognise a directory by; a directory of thousands stays one line.
constexpr int namesShown = 20;

// Says where the updater looked, for what, and what it found instead.
QString noProductText(const QString &dir, const QStringList &entries)
{
    QStringList shown;
    for (const QString &entry : entries.mid(0, namesShown))
        shown << QLatin1Char('"') + entry + QLatin1Char('"');
    QString found = entries.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", "));
    if (entries.size() > namesShown)
        found += QStringLiteral(" and %1 more").arg(entries.size() - namesShown);
    return QStringLiteral(
               "No product beside the updater: looked in \"%1\" for an executable (*%2) whose name "
               "holds \"%3\" or \"%4\"; found %5")
        .arg(QDir::toNativeSeparators(dir), UpdateNames::exeSuffix, UpdateNames::primaryPrefix.chopped(1),
             UpdateNames::secondaryPrefix, found);
}

} // namespace

void Update::detectProduct()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QStringList entries = appDir.entryList(QStringList{QLatin1Char('*') + UpdateNames::exeSuffix},
                                                 QDir::Files | QDir::Readable, QDir::Name);
    const Product product = productForEntries(entries, UpdateNames::primaryPrefix,
                                              UpdateNames::secondaryPrefix);
    if (product == Product::None) {
        // Placed by mistake, or the product was moved: the support log says where it looked.
        qInfo().noquote() << noProductText(appDir.path(), entries);
        close();
        return;
    }
    UpdateNames::set(product);
}
