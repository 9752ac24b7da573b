/*
 * Checks that installTranslations picks the right message catalogues for a locale: the program's
 * own catalogue and the toolkit's, which covers standard buttons and message-box texts. Each row
 * installs the catalogues for one locale and then looks up known source texts through
 * QCoreApplication::translate in four contexts, two belonging to the program and two to the
 * toolkit. A second set of rows checks that a count selects the right plural form. cleanup() takes
 * away every installed translator after each row, so rows do not see each other's catalogues.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

// Which catalogues a system language brings: the program's own and the
// toolkit's (standard buttons), both or neither.
class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void languageChoosesCatalogues_data();
    void languageChoosesCatalogues();
    void countChoosesPluralForm_data();
    void countChoosesPluralForm();
};

void TranslationsTest::cleanup()
{
    // Only translators that are children of the application object are found. Removing and
    // deleting them leaves none installed for the next row.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TranslationsTest::languageChoosesCatalogues_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("yes");     // the prompt's button
    QTest::addColumn<QString>("title");   // the authentication form
    QTest::addColumn<QString>("cancel");  // a standard button, from the toolkit's catalogue
    QTest::addColumn<QString>("details"); // a message box's details button, likewise

    // clang-format off
    QTest::newRow("German") << "de_DE" << true << "Ja" << "HTTP-Authentifizierung erforderlich" << "Abbrechen" << "Details einblenden...";
    // A regional locale is expected to get its language's catalogue when there is no regional one.
    QTest::newRow("German, Austria") << "de_AT" << true << "Ja" << "HTTP-Authentifizierung erforderlich" << "Abbrechen" << "Details einblenden...";
    QTest::newRow("French") << "fr_FR" << true << "Oui" << "Authentification HTTP requise" << "Annuler" << "Montrer les détails...";
    QTest::newRow("French, Canada") << "fr_CA" << true << "Oui" << "Authentification HTTP requise" << "Annuler" << "Montrer les détails...";
    QTest::newRow("Spanish") << "es_ES" << true << "Sí" << "Se requiere autenticación HTTP" << "Cancelar" << "Mostrar los detalles...";
    QTest::newRow("Spanish, Mexico") << "es_MX" << true << "Sí" << "Se requiere autenticación HTTP" << "Cancelar" << "Mostrar los detalles...";
    QTest::newRow("Italian") << "it_IT" << true << "Sì" << "Autenticazione HTTP richiesta" << "Annulla" << "Mostra dettagli...";
    QTest::newRow("Portuguese, Brazil") << "pt_BR" << true << "Sim" << "Autenticação HTTP necessária" << "Cancelar" << "Mostrar detalhes...";
    QTest::newRow("Polish") << "pl_PL" << true << "Tak" << "Wymagane uwierzytelnienie HTTP" << "Anuluj" << "Pokaż szczegóły...";
    QTest::newRow("Dutch") << "nl_NL" << true << "Ja" << "HTTP-authenticatie vereist" << "Annuleren" << "Details tonen...";
    QTest::newRow("Dutch, Belgium") << "nl_BE" << true << "Ja" << "HTTP-authenticatie vereist" << "Annuleren" << "Details tonen...";
    QTest::newRow("Russian") << "ru_RU" << true << "Да" << "Требуется HTTP-аутентификация" << "Отмена" << "Показать подробности...";
    QTest::newRow("Japanese") << "ja_JP" << true << "はい" << "HTTP 認証が必要です" << "キャンセル" << "詳細を表示...";
    QTest::newRow("Chinese, simplified") << "zh_CN" << true << "是" << "需要 HTTP 身份验证" << "取消" << "显示详情...";
    // English gives false for the program's own catalogue, yet the texts still come out in
    // English, because the source texts are English and translate() returns them unchanged.
    QTest::newRow("English") << "en_US" << false << "Yes" << "Http authentication required" << "Cancel" << "Show Details...";
    // No language of ours: English throughout, not English texts on
    // Taiwanese buttons (the toolkit has them), nor the catalogue of another
    // Portuguese or Chinese.
    QTest::newRow("Swedish") << "sv_SE" << false << "Yes" << "Http authentication required" << "Cancel" << "Show Details...";
    QTest::newRow("Chinese, traditional") << "zh_TW" << false << "Yes" << "Http authentication required" << "Cancel" << "Show Details...";
    QTest::newRow("Portuguese, Portugal") << "pt_PT" << false << "Yes" << "Http authentication required" << "Cancel" << "Show Details...";
    // clang-format on
}

void TranslationsTest::languageChoosesCatalogues()
{
    QFETCH(QString, locale);
    QFETCH(bool, own);
    QFETCH(QString, yes);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    QFETCH(QString, details);

    // The return value says whether the program's own catalogue was loaded. The lookups then check
    // both catalogues, whatever the return value was.
    QCOMPARE(installTranslations(QLocale(locale)), own);
    QCOMPARE(QCoreApplication::translate("Update", "Yes"), yes);
    QCOMPARE(QCoreApplication::translate("Dialog", "Http authentication required"), title);
    // These two contexts belong to the toolkit's catalogue, not the program's, so they show
    // whether the toolkit catalogue was installed as well.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    QCOMPARE(QCoreApplication::translate("QMessageBox", "Show Details..."), details);
}

// The days without a current update list (never fewer than seven) in the
// plural form the count takes in each language.
void TranslationsTest::countChoosesPluralForm_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("words");

    // clang-format off
    QTest::newRow("Russian, 7") << "ru_RU" << 7 << "уже 7 дней не";
    QTest::newRow("Russian, 21") << "ru_RU" << 21 << "уже 21 день не";
    QTest::newRow("Russian, 22") << "ru_RU" << 22 << "уже 22 дня не";
    // In Polish, 7 and 22 share the same form.
    QTest::newRow("Polish, 7") << "pl_PL" << 7 << "od 7 dni serwer";
    QTest::newRow("Polish, 22") << "pl_PL" << 22 << "od 22 dni serwer";
    QTest::newRow("German, 8") << "de_DE" << 8 << "Seit 8 Tagen bietet";
    // The Japanese text does not vary with the count, so only the number itself is checked.
    QTest::newRow("Japanese, 8") << "ja_JP" << 8 << "8 日間";
    QTest::newRow("English, 8") << "en_US" << 8 << "for 8 days the";
    // clang-format on
}

void TranslationsTest::countChoosesPluralForm()
{
    QFETCH(QString, locale);
    QFETCH(int, days);
    QFETCH(QString, words);

    // The return value does not matter here; only the translated text is checked.
    installTranslations(QLocale(locale));
    // The count argument fills %n and picks the plural form. %1 stays unfilled, since only the
    // words around the count are compared.
    const QString text = QCoreApplication::translate(
        "Update",
        "The updater could not make sure that %1 is up to date: for %n days the update server has offered no "
        "current update list. The installed version keeps working. If this goes on, contact the vendor.",
        nullptr, days);
    // On failure, the whole translated text is printed, so a wrong plural form is visible in the
    // log.
    QVERIFY2(text.contains(words), qPrintable(text));
}

QTEST_MAIN(TranslationsTest)
#include "test_translations.moc"
