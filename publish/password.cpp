#include "publish/password.h"

#include "publish/regular_file.h"
#include "publish/secret_key.h"
#include "publish/staged_writes.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int maxPasswordBytes = 1024;

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString tooLong()
{
    return QStringLiteral("the password is longer than %1 bytes").arg(maxPasswordBytes);
}

#ifdef Q_OS_WIN
// Windows has no group and other permission bits; who may read the file is up
// to its access list, which is left to the vendor.
bool othersMayAccess(const QFileInfo &)
{
    return false;
}
#else
bool othersMayAccess(const QFileInfo &info)
{
    return info.permissions()
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
           | QFileDevice::WriteOther | QFileDevice::ExeOther);
}
#endif

// One byte past the longest password and a CR LF, so a longer line shows.
constexpr int maxLineBytes = maxPasswordBytes + 4;

#ifdef Q_OS_UNIX
// The first line of path, or as much of it as maxLineBytes. A pipe (a FIFO,
// "<(...)") is waited for in steps, so a termination signal ends the wait.
QString readFirstLine(const QString &path, QByteArray *line)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1 could not be read: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QString failure;
    char buffer[256];
    while (line->size() < maxLineBytes && !line->contains('\n')) {
        if (StagedWrites::interrupted()) {
            failure = QStringLiteral("%1 could not be read: interrupted").arg(path);
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            failure = QStringLiteral("%1 could not be read: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (got > 0)
            line->append(buffer, int(got));
    }
    sodium_memzero(buffer, sizeof buffer);
    ::close(fd);
    const int end = line->indexOf('\n');
    if (end >= 0) {
        sodium_memzero(line->data() + end + 1, size_t(line->size() - end - 1));
        line->truncate(end + 1);
    }
    line->truncate(qMin(line->size(), maxLineBytes));
    return failure;
}

// One line from the terminal with echo off; an empty string, else why not.
QString readHidden(FILE *terminal, const char *prompt, QByteArray *line)
{
    const int fd = fileno(terminal);
    termios saved;
    if (tcgetattr(fd, &saved) != 0)
        return QStringLiteral("the password could not be read from the terminal");
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    std::fputs(prompt, terminal);
    std::fflush(terminal);
    // TCSANOW, not TCSAFLUSH: a password typed ahead of the prompt is kept.
    if (tcsetattr(fd, TCSANOW, &quiet) != 0)
        return QStringLiteral("the password could not be read from the terminal");
    // Room for one byte too many and the line end, so a longer line shows.
    char buffer[maxPasswordBytes + 3];
    // Waited for in steps, so a termination signal ends the wait whenever it comes.
    pollfd ready{fd, POLLIN, 0};
    while (!StagedWrites::interrupted() && ::poll(&ready, 1, 200) <= 0) {
    }
    const bool got = !StagedWrites::interrupted() && std::fgets(buffer, sizeof buffer, terminal) != nullptr;
    bool whole = true;
    if (got && !QByteArray(buffer).endsWith('\n')) {
        // The rest of an over-long line, still unechoed, so no later prompt reads it.
        int c = 0;
        while ((c = std::fgetc(terminal)) != EOF && c != '\n')
            whole = false;
    }
    tcsetattr(fd, TCSANOW, &saved);
    std::fputs("\n", terminal);
    if (got)
        *line = withoutLineEnd(QByteArray(buffer));
    sodium_memzero(buffer, sizeof buffer);
    if (!got)
        return QStringLiteral("the password could not be read from the terminal");
    if (!whole || line->size() > maxPasswordBytes)
        return tooLong();
    return QString();
}
#else
QString readFirstLine(const QString &path, QByteArray *line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(path, file.errorString());
    *line = file.readLine(maxLineBytes);
    return QString();
}
#endif

} // namespace

QString passwordFromFile(const QString &path, QByteArray *password)
{
    if (othersMayAccess(QFileInfo(path)))
        return QStringLiteral("the password file %1 is open to other users; allow only its owner to read it "
                              "(chmod 600)")
            .arg(path);
    QByteArray line;
    const QString unreadable = readFirstLine(path, &line);
    if (!unreadable.isEmpty())
        return QStringLiteral("the password file %1").arg(unreadable);
    *password = withoutLineEnd(line);
    sodium_memzero(line.data(), size_t(line.size()));
    QString failure;
    if (password->isEmpty())
        failure = QStringLiteral("the password file %1 holds no password on its first line").arg(path);
    else if (password->size() > maxPasswordBytes)
        failure = QStringLiteral("in the password file %1, %2").arg(path, tooLong());
    if (!failure.isEmpty() && !password->isEmpty())
        sodium_memzero(password->data(), size_t(password->size()));
    return failure;
}

QString passwordFromTerminal(bool confirm, QByteArray *password)
{
#ifdef Q_OS_UNIX
    FILE *terminal = std::fopen("/dev/tty", "r+");
    if (!terminal)
        return QStringLiteral("no terminal to ask for the password on; name a file with --password-file");
    // Unbuffered, so what poll() sees waiting is all there is.
    std::setvbuf(terminal, nullptr, _IONBF, 0);
    QByteArray first;
    QString failure = readHidden(terminal, "Password: ", &first);
    if (failure.isEmpty() && first.isEmpty()) {
        failure = QStringLiteral("an empty password was given");
    } else if (failure.isEmpty() && confirm) {
        QByteArray second;
        if (!readHidden(terminal, "Password (again): ", &second).isEmpty() || second != first)
            failure = QStringLiteral("the two passwords differ");
        if (!second.isEmpty())
            sodium_memzero(second.data(), size_t(second.size()));
    }
    std::fclose(terminal);
    // A termination signal ends the wait for a line.
    if (StagedWrites::interrupted())
        failure = QStringLiteral("interrupted");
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

QString readSecretKey(const QString &keyPath, const QString &passwordPath, SecretKey *key)
{
    QFile keyFile;
    const QString unreadable = openRegularFile(keyPath, &keyFile);
    if (!unreadable.isEmpty())
        return QStringLiteral("the secret key %1").arg(unreadable);
    auto password = [&passwordPath](QByteArray *secret) {
        return passwordPath.isEmpty() ? passwordFromTerminal(false, secret)
                                      : passwordFromFile(passwordPath, secret);
    };
    QByteArray keyText = keyFile.readAll();
    const QString failure = readSecretKeyFile(keyText, password, key);
    sodium_memzero(keyText.data(), size_t(keyText.size()));
    return failure.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(keyPath, failure);
}
