#include "app/translations.h"

#include <QCoreApplication>
#include <QTranslator>

bool installTranslations(const QLocale &locale)
{
    // Owned by the application object, which outlives every window.
    auto *own = new QTranslator(QCoreApplication::instance());
    if (!own->load(locale, QStringLiteral("updater"), QStringLiteral("_"),
                   QStringLiteral(":/translations"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Only with a language of our own, so a run never mixes two languages.
    auto *toolkit = new QTranslator(QCoreApplication::instance());
    if (toolkit->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QStringLiteral(":/translations")))
        QCoreApplication::installTranslator(toolkit);
    else
        delete toolkit;
    return true;
}
