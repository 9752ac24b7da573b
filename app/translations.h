#ifndef TRANSLATIONS_H
#define TRANSLATIONS_H

#include <QLocale>

// Installs the program's own translation and the toolkit's (its standard
// buttons and dialogs) for the language of locale, both compiled in under
// :/translations/. English, the texts as written, when there is none.
// Returns whether the program's own translation was found.
bool installTranslations(const QLocale &locale);

#endif
