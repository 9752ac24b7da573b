#include "installer/zip7z.h"

#include "installer/archiver_names.h"
#include "installer/install_plan.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>

namespace {

constexpr int archiverStartLimitMs = 30000;
constexpr int archiverFinishLimitMs = 6000000;

QString tr(const char *text)
{
    return QCoreApplication::translate("Zip7z", text);
}

} // namespace

void Zip7z::checkFiles()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString &name : archiverFileNames()) {
        const QString target = appDir + QLatin1Char('/') + name;
        qDebug() << target;
        // Looked for where it is copied to and run from: the application directory.
        if (QFile::exists(target))
            continue;
        const QString source = QStringLiteral(":/exe/") + name;
        qDebug() << source;
        const bool copied = QFile::copy(source, target);
        // A copy out of the resources is read-only; the program must be runnable.
        if (copied) {
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                | QFile::ReadOther;
            if (name == archiverProgramName())
                permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            QFile::setPermissions(target, permissions);
        }
        qDebug() << copied;
    }
}

bool Zip7z::extract(const QString &archivePath, const QString &destinationDir,
                    QString *outputText, QString *failure)
{
    *outputText = QString();
    failure->clear();
    checkFiles();

    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + archiverProgramName();
    QProcess archiver;
    // Nothing is ever typed in: an archive that asks (a password) fails at once.
    archiver.setStandardInputFile(QProcess::nullDevice());
    archiver.start(program, archiverArguments(archivePath, destinationDir), QIODevice::ReadWrite);
    archiver.waitForStarted(archiverStartLimitMs);
    archiver.waitForFinished(archiverFinishLimitMs);
    if (archiver.state() != QProcess::NotRunning) {
        // Destroying the process object ends the archiver.
        *failure = tr("The archiver did not finish in time.");
        return false;
    }

    qDebug() << destinationDir;
    if (archiver.error() == QProcess::FailedToStart) {
        *failure = tr("The archiver %1 could not be started: %2").arg(program, archiver.errorString());
        return false;
    }
    if (archiver.exitStatus() != QProcess::NormalExit) {
        *failure = tr("The archiver crashed.");
        return false;
    }
    *outputText = QString::fromLocal8Bit(archiver.readAllStandardOutput());
    if (archiver.exitCode() != 0) {
        const QString errors = QString::fromLocal8Bit(archiver.readAllStandardError()).trimmed().right(600);
        *failure = tr("The archiver failed with exit code %1.\n%2").arg(archiver.exitCode()).arg(errors);
        return false;
    }
    return true;
}
