#include <QApplication>
#include <QMessageBox>

// The least a toolkit program needs to put the same question on screen.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMessageBox prompt(
        QMessageBox::Information, QStringLiteral("Check for update"),
        QStringLiteral("New software version (9.10) detected, would you like to update automatically?"),
        QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    prompt.addButton(QStringLiteral("Yes"), QMessageBox::DestructiveRole);
    prompt.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    prompt.addButton(QStringLiteral("Visit website"), QMessageBox::YesRole);
    return prompt.exec();
}
