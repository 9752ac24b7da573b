#include "app/update.h"
#include "rules/update_names.h"

#include <QCoreApplication>
#include <QDir>

void Update::detectProduct()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QStringList entries = appDir.entryList(QStringList{QLatin1Char('*') + UpdateNames::exeSuffix},
                                                 QDir::Files | QDir::Readable, QDir::Name);
    const Product product = productForEntries(entries, UpdateNames::primaryPrefix,
                                              UpdateNames::secondaryPrefix);
    if (product == Product::None) {
        close();
        return;
    }
    UpdateNames::set(product);
}
