#include "publish/password.h"

#include <QFile>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 maxPasswordBytes = 1024;

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

#ifdef Q_OS_UNIX
// One line from the terminal with echo off; false when it could not be read.
bool readHidden(FILE *terminal, const char *prompt, QByteArray *line)
{
    const int fd = fileno(terminal);
    termios saved;
    if (tcgetattr(fd, &saved) != 0)
        return false;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    std::fputs(prompt, terminal);
    std::fflush(terminal);
    // TCSANOW, not TCSAFLUSH: a password typed ahead of the prompt is kept.
    if (tcsetattr(fd, TCSANOW, &quiet) != 0)
        return false;
    char buffer[maxPasswordBytes + 2];
    const bool got = std::fgets(buffer, sizeof buffer, terminal) != nullptr;
    tcsetattr(fd, TCSANOW, &saved);
    std::fputs("\n", terminal);
    if (got)
        *line = withoutLineEnd(QByteArray(buffer));
    sodium_memzero(buffer, sizeof buffer);
    return got;
}
#endif

} // namespace

QString passwordFromFile(const QString &path, QByteArray *password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the password file %1 could not be read: %2").arg(path, file.errorString());
    QByteArray line = file.readLine(maxPasswordBytes + 2);
    *password = withoutLineEnd(line);
    sodium_memzero(line.data(), size_t(line.size()));
    if (password->isEmpty())
        return QStringLiteral("the password file %1 holds no password on its first line").arg(path);
    return QString();
}

QString passwordFromTerminal(bool confirm, QByteArray *password)
{
#ifdef Q_OS_UNIX
    FILE *terminal = std::fopen("/dev/tty", "r+");
    if (!terminal)
        return QStringLiteral("no terminal to ask for the password on; name a file with --password-file");
    QByteArray first;
    QString failure;
    if (!readHidden(terminal, "Password: ", &first)) {
        failure = QStringLiteral("the password could not be read from the terminal");
    } else if (first.isEmpty()) {
        failure = QStringLiteral("an empty password was given");
    } else if (confirm) {
        QByteArray second;
        if (!readHidden(terminal, "Password (again): ", &second) || second != first)
            failure = QStringLiteral("the two passwords differ");
        if (!second.isEmpty())
            sodium_memzero(second.data(), size_t(second.size()));
    }
    std::fclose(terminal);
    if (failure.isEmpty())
        *password = first;
    if (!first.isEmpty())
        sodium_memzero(first.data(), size_t(first.size()));
    return failure;
#else
    Q_UNUSED(confirm);
    Q_UNUSED(password);
    return QStringLiteral("asking on the terminal is not supported here; name a file with --password-file");
#endif
}
