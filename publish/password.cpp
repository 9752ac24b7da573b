/*
 * Finds and reads a key password from one of three places: a file named by --password-file or by
 * the environment variable, an open descriptor named by --password-fd, or the controlling terminal
 * with echo off. PasswordOptions registers the two options and turns their values into a
 * PasswordSource through passwordSourceRefusal; keyPassword, newKeyPassword and readSecretKey then
 * read from that source. Every reader takes at most the first line, strips its line end and bounds
 * it by maxPasswordBytes. Buffers that held password bytes are wiped once those bytes have been
 * copied out or refused. On Unix each wait polls in 200 ms steps, so a termination signal flagged
 * through StagedWrites ends it.
 */
#include "publish/password.h"

#include "publish/command_line.h"
#include "publish/regular_file.h"
#include "publish/secret_key.h"
#include "publish/staged_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int maxPasswordBytes = 1024;
// Counted in characters, not bytes, by newPasswordRefusal; maxPasswordBytes counts bytes.
constexpr int minNewPasswordCharacters = 12;

// Strips any run of trailing CR and LF, so "pw\r\n" gives "pw"; line breaks inside the line stay.
QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// sodium_memzero is used so the zeroing is not dropped as a dead store.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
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
// Any group or other bit counts, even execute alone: a 0640 file is refused, while a 0600 file
// passes.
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
// The first line read from fd, or as much of it as maxLineBytes; name says
// what fd is in a failure. A pipe (a FIFO, "<(...)") is waited for in steps,
// so a termination signal ends the wait.
QString readFirstLineFrom(int fd, const QString &name, QByteArray *line)
{
    QString failure;
    char buffer[256];
    // Stops at the first newline or once maxLineBytes are held; a source without a newline is read
    // until end of file or the cap.
    while (line->size() < maxLineBytes && !line->contains('\n')) {
        if (StagedWrites::interrupted()) {
            failure = QStringLiteral("%1 could not be read: interrupted").arg(name);
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, so the interruption check above runs
        // at least every 200 ms.
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        // EAGAIN comes from the non-blocking descriptor and EINTR from a signal; both are retried
        // rather than reported.
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            failure = QStringLiteral("%1 could not be read: %2")
                          .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (got > 0)
            line->append(buffer, int(got));
    }
    sodium_memzero(buffer, sizeof buffer);
    const int end = line->indexOf('\n');
    // Bytes read past the first newline are zeroed before truncating, so they do not stay in the
    // array's storage.
    if (end >= 0) {
        sodium_memzero(line->data() + end + 1, size_t(line->size() - end - 1));
        line->truncate(end + 1);
    }
    // The loop reads 256 bytes at a time, so a line without a newline can run past maxLineBytes;
    // it is cut back to the cap, and passwordOnLine then reports it as too long.
    line->truncate(qMin(line->size(), maxLineBytes));
    return failure;
}

QString readFirstLine(const QString &path, QByteArray *line)
{
    // O_NONBLOCK lets a FIFO open without waiting for a writer, and O_CLOEXEC keeps the descriptor
    // from passing to processes this one starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1 could not be read: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const QString failure = readFirstLineFrom(fd, path, line);
    ::close(fd);
    return failure;
}

// One line from the terminal with echo off; an empty string, else why not.
QString readHidden(FILE *terminal, const QString &prompt, QByteArray *line)
{
    const int fd = fileno(terminal);
    termios saved;
    // The saved settings are what every path after the change restores.
    if (tcgetattr(fd, &saved) != 0)
        return QStringLiteral("the password could not be read from the terminal");
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // Canonical mode delivers input a whole line at a time, so poll reports ready only once Enter
    // is pressed.
    quiet.c_lflag |= ICANON;
    // Echo goes off before the prompt shows, so nothing typed once it is there
    // is echoed. TCSANOW, not TCSAFLUSH: a password typed ahead is kept.
    if (tcsetattr(fd, TCSANOW, &quiet) != 0)
        return QStringLiteral("the password could not be read from the terminal");
    std::fputs(QFile::encodeName(prompt).constData(), terminal);
    std::fflush(terminal);
    // Room for one byte too many and the line end, so a longer line shows.
    char buffer[maxPasswordBytes + 3];
    // Waited for in steps, so a termination signal ends the wait whenever it comes.
    pollfd ready{fd, POLLIN, 0};
    while (!StagedWrites::interrupted() && ::poll(&ready, 1, 200) <= 0) { }
    const bool got = !StagedWrites::interrupted() && std::fgets(buffer, sizeof buffer, terminal) != nullptr;
    bool whole = true;
    // A buffer without a newline means the line was longer than the buffer holds. A 1026-character
    // line fills the buffer and gets this draining; a 1025-character line fits with its newline
    // and is refused below as longer than 1024 bytes.
    if (got && !QByteArray(buffer).endsWith('\n')) {
        // The rest of an over-long line, still unechoed, so no later prompt reads it.
        int c = 0;
        while ((c = std::fgetc(terminal)) != EOF && c != '\n')
            whole = false;
    }
    // Restored before any result is judged, so the terminal gets its echo back on every path that
    // changed it.
    tcsetattr(fd, TCSANOW, &saved);
    // The Enter key was not echoed, so a newline is written to move past the prompt.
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

// One password asked on the controlling terminal after prompt.
QString passwordFromTerminal(const QString &prompt, QByteArray *password)
{
    // /dev/tty reaches the user even when stdin and stdout are redirected.
    FILE *terminal = std::fopen("/dev/tty", "r+");
    if (!terminal)
        return QStringLiteral("no terminal to ask for the password on; give --password-file FILE or "
                              "--password-fd N, or name a file in %1")
            .arg(QLatin1String(passwordFileVariable));
    // Unbuffered, so what poll() sees waiting is all there is.
    std::setvbuf(terminal, nullptr, _IONBF, 0);
    QByteArray line;
    QString failure = readHidden(terminal, prompt, &line);
    std::fclose(terminal);
    // A termination signal ends the wait for a line.
    if (StagedWrites::interrupted())
        failure = QStringLiteral("interrupted");
    else if (failure.isEmpty() && line.isEmpty())
        failure = QStringLiteral("an empty password was given");
    // The password is copied out only on success; the local line is wiped either way.
    if (failure.isEmpty())
        *password = line;
    wipe(line);
    return failure;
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

QString passwordFromTerminal(const QString &, QByteArray *)
{
    return QStringLiteral(
               "asking on the terminal is not supported here; give --password-file FILE, or name a "
               "file in %1")
        .arg(QLatin1String(passwordFileVariable));
}
#endif

// The password on line (its first line, as read), or why it is none; the
// source names where it came from.
QString passwordOnLine(QByteArray &line, const QString &source, QByteArray *password)
{
    *password = withoutLineEnd(line);
    // The raw line is wiped at once, since password now holds the only copy that is kept.
    wipe(line);
    QString failure;
    // Only the first line counts, so a file starting with an empty line is refused even if later
    // lines hold text.
    if (password->isEmpty())
        failure = QStringLiteral("%1 holds no password on its first line").arg(source);
    else if (password->size() > maxPasswordBytes)
        failure = QStringLiteral("in %1, %2").arg(source, tooLong());
    if (!failure.isEmpty())
        wipe(*password);
    return failure;
}

} // namespace

QString passwordSourceRefusal(const PasswordRequest &request, PasswordSource *source)
{
    // When both options are given, neither is chosen.
    if (request.file && request.descriptor)
        return QStringLiteral("--password-file and --password-fd exclude each other");
    PasswordSource chosen;
    // The descriptor option is taken first, then the file option, then the environment variable,
    // which is ignored whenever an option is given. The descriptor must be a number from 0 to the
    // int maximum, so "--password-fd -1" is refused.
    if (request.descriptor) {
        chosen.kind = PasswordSource::Kind::Descriptor;
        if (!optionNumber(*request.descriptor, 0, std::numeric_limits<int>::max(), &chosen.descriptor))
            return QStringLiteral("--password-fd takes a file descriptor's number, not \"%1\"")
                .arg(*request.descriptor);
    } else if (request.file) {
        chosen.kind = PasswordSource::Kind::File;
        chosen.file = *request.file;
        // An explicitly empty --password-file is refused, while an empty environment variable just
        // falls through to the default source.
        if (chosen.file.isEmpty())
            return QStringLiteral("--password-file names no file");
    } else if (!request.environmentFile.isEmpty()) {
        chosen.kind = PasswordSource::Kind::File;
        chosen.file = request.environmentFile;
    }
    *source = chosen;
    return QString();
}

PasswordOptions::PasswordOptions()
    : file(
        QStringLiteral("password-file"),
        QStringLiteral("Read the password from the first line of FILE (open to its owner alone) instead of "
                       "asking on the terminal."),
        QStringLiteral("FILE")),
      descriptor(QStringLiteral("password-fd"),
                 QStringLiteral("Read the password from the first line on the open file descriptor N "
                                "(--password-fd 3 3<FILE). Without either option, the file that %1 names, "
                                "if it is set.")
                     .arg(QLatin1String(passwordFileVariable)),
                 QStringLiteral("N"))
{ }

void PasswordOptions::addTo(QCommandLineParser *parser) const
{
    parser->addOptions({file, descriptor});
}

bool PasswordOptions::given(const QCommandLineParser &parser) const
{
    return parser.isSet(file) || parser.isSet(descriptor);
}

QString PasswordOptions::read(const QCommandLineParser &parser, PasswordSource *source) const
{
    PasswordRequest request;
    if (parser.isSet(file))
        request.file = parser.value(file);
    if (parser.isSet(descriptor))
        request.descriptor = parser.value(descriptor);
    // The variable is read every time; passwordSourceRefusal decides whether it matters.
    request.environmentFile = qEnvironmentVariable(passwordFileVariable);
    return passwordSourceRefusal(request, source);
}

QString PasswordOptions::usage()
{
    return QStringLiteral("[--password-file FILE | --password-fd N]");
}

QString newPasswordRefusal(const QByteArray &password, const QByteArray *confirmation)
{
    // Counted in code points, so twelve "é" (24 UTF-8 bytes) count as 12, and a character outside
    // the BMP counts once.
    const int characters = QString::fromUtf8(password).toUcs4().size();
    if (characters < minNewPasswordCharacters)
        return QStringLiteral("a new key's password needs at least %1 characters, not %2: whoever copies the "
                              "key file can try passwords against it at leisure (a few words make a long one "
                              "easy to type)")
            .arg(minNewPasswordCharacters)
            .arg(characters);
    // A null confirmation skips the comparison; newKeyPassword uses that for its first check.
    if (confirmation && *confirmation != password)
        return QStringLiteral("the two passwords differ");
    return QString();
}

QString passwordFromFile(const QString &path, QByteArray *password)
{
    // Checked by path before any byte is read; on Windows this test always passes.
    if (othersMayAccess(QFileInfo(path)))
        return QStringLiteral("the password file %1 is open to other users; allow only its owner to read it "
                              "(chmod 600)")
            .arg(path);
    QByteArray line;
    const QString unreadable = readFirstLine(path, &line);
    if (!unreadable.isEmpty()) {
        // Wiped on failure too, since a partial read may have left password bytes in the line.
        wipe(line);
        return QStringLiteral("the password file %1").arg(unreadable);
    }
    return passwordOnLine(line, QStringLiteral("the password file %1").arg(path), password);
}

QString passwordFromDescriptor(int descriptor, QByteArray *password)
{
    const QString name = QStringLiteral("file descriptor %1 (--password-fd)").arg(descriptor);
#ifdef Q_OS_UNIX
    // F_GETFD tells whether the descriptor is open without reading from it.
    if (::fcntl(descriptor, F_GETFD) < 0)
        return QStringLiteral("%1 is not open").arg(name);
    if (::isatty(descriptor))
        return QStringLiteral("%1 is a terminal, which would show the password as it is typed; leave out "
                              "--password-fd to be asked with echo off")
            .arg(name);
    QByteArray line;
    const QString unreadable = readFirstLineFrom(descriptor, name, &line);
    if (!unreadable.isEmpty()) {
        wipe(line);
        return unreadable;
    }
    return passwordOnLine(line, name, password);
#else
    Q_UNUSED(password);
    return QStringLiteral("%1 is not supported here; give --password-file FILE").arg(name);
#endif
}

namespace {

QString passwordFrom(const PasswordSource &source, const QString &prompt, QByteArray *password)
{
    switch (source.kind) {
    case PasswordSource::Kind::File:
        return passwordFromFile(source.file, password);
    case PasswordSource::Kind::Descriptor:
        return passwordFromDescriptor(source.descriptor, password);
    case PasswordSource::Kind::Terminal:
        break;
    }
    // The terminal case breaks out of the switch and is answered here, after the switch.
    return passwordFromTerminal(prompt, password);
}

} // namespace

QString keyPassword(const PasswordSource &source, const QString &keyPath, QByteArray *password)
{
    return passwordFrom(
        source, QStringLiteral("Password for the key %1: ").arg(QDir::toNativeSeparators(keyPath)), password);
}

QString newKeyPassword(const PasswordSource &source, const QString &keyPath, QByteArray *password)
{
    const QString key = QDir::toNativeSeparators(keyPath);
    QByteArray first;
    // The length check runs on the first answer before a second is asked, so a password that is
    // too short is never typed twice.
    QString failure = passwordFrom(source, QStringLiteral("New password for the key %1: ").arg(key), &first);
    if (failure.isEmpty())
        failure = newPasswordRefusal(first, nullptr);
    // Asked again only on the terminal, where a typing slip would lock the key away.
    if (failure.isEmpty() && source.kind == PasswordSource::Kind::Terminal) {
        QByteArray second;
        failure = passwordFromTerminal(QStringLiteral("The same password again: "), &second);
        if (failure.isEmpty())
            failure = newPasswordRefusal(first, &second);
        wipe(second);
    }
    // The password is handed out only when every check passed; both local copies are wiped either
    // way.
    if (failure.isEmpty())
        *password = first;
    wipe(first);
    return failure;
}

QString readSecretKey(const QString &keyPath, const PasswordSource &source, SecretKey *key)
{
    QFile keyFile;
    const QString unreadable = openRegularFile(keyPath, &keyFile);
    if (!unreadable.isEmpty())
        return QStringLiteral("the secret key %1").arg(unreadable);
    // Passed as a callback rather than read here, so the password is read only if and when
    // readSecretKeyFile calls it.
    auto password = [&](QByteArray *secret) { return keyPassword(source, keyPath, secret); };
    QByteArray keyText = keyFile.readAll();
    const QString failure = readSecretKeyFile(keyText, password, key);
    // The key file's text is wiped whatever readSecretKeyFile returned.
    wipe(keyText);
    return failure.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(keyPath, failure);
}
