/*
 * Runs the keygen subcommand: it parses the options, checks the key name and the password source,
 * and refuses before any slow work if either key file already exists. Unless --unencrypted is set,
 * it reads and checks a new password, derives the secret file's encryption from it, and wipes the
 * password and then the secret file's bytes from memory once they are used. Both files go through
 * one StagedWrites commit. Only after that commit succeeds does it print the public key line on
 * stdout and the paths and build advice on stderr.
 */
#include "publish/keygen.h"

#include "publish/command_line.h"
#include "publish/password.h"
#include "publish/secret_key.h"
#include "publish/staged_writes.h"

#include <QDir>
#include <QFileInfo>

#include <sodium.h>

// A name passes only when it is non-empty, not "." or "..", and free of both kinds of slash, so it
// stays one component inside --out. For example, "keys/updater" or "a\b" gets the refusal text,
// while "backup" gets an empty string.
QString keyNameRefusal(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("--name must be a plain file name without a path, not \"%1\"").arg(name);
    return QString();
}

int runKeygen(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a minisign key pair: DIR/NAME.key (secret, encrypted with a password) and "
                       "DIR/NAME.pub. Prints the public key line to build the updater with "
                       "(-DUPDATER_PUBLIC_KEYS=...). minisign reads both files. Make two: the everyday "
                       "key, and a backup (--name backup) kept offline. The password has at least 12 "
                       "characters; the terminal asks for it twice."));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Directory for the key files (made if missing)."),
                                 QStringLiteral("DIR"));
    const PasswordOptions password;
    const QCommandLineOption unencrypted(
        QStringLiteral("unencrypted"),
        QStringLiteral("Write the secret key without a password (only for keys "
                       "that never leave a protected machine)."));
    const QCommandLineOption name(
        QStringLiteral("name"),
        QStringLiteral("The key files' name, without .key or .pub (default updater)."),
        QStringLiteral("NAME"), QStringLiteral("updater"));
    parser.addOptions({out, name, unencrypted});
    password.addTo(&parser);
    const int parsed = parseSubcommand(parser, arguments,
                                       QStringLiteral("--out DIR [--name NAME] [--password-file FILE | "
                                                      "--password-fd N | --unencrypted]"),
                                       {QStringLiteral("out")});
    // A non-negative result is an exit code the parser has already settled, such as after --help
    // or a usage error, and it is returned as it is.
    if (parsed >= 0)
        return parsed;
    const QString badName = keyNameRefusal(parser.value(name));
    if (!badName.isEmpty())
        return usageError(QStringLiteral("keygen"), badName);
    // Naming a place to read a password from contradicts asking for an unencrypted key, so the two
    // together are a usage error rather than one silently winning.
    if (password.given(parser) && parser.isSet(unencrypted))
        return usageError(QStringLiteral("keygen"),
                          QStringLiteral("--password-file and --password-fd exclude --unencrypted"));
    PasswordSource source;
    // The source is resolved even under --unencrypted, where it then goes unused; a malformed
    // --password-fd is still reported as a usage error.
    const QString badSource = password.read(parser, &source);
    if (!badSource.isEmpty())
        return usageError(QStringLiteral("keygen"), badSource);

    const QDir dir(parser.value(out));
    const QString secretPath = dir.filePath(parser.value(name) + QStringLiteral(".key"));
    const QString publicPath = dir.filePath(parser.value(name) + QStringLiteral(".pub"));
    // Checked before the password is asked and the derivation runs, so an existing pair is refused
    // at once; the staged write below checks again for a file made meanwhile.
    for (const QString &path : {secretPath, publicPath}) {
        if (QFileInfo::exists(path)) {
            printError(
                QStringLiteral("refused: %1 already exists; a key pair is never overwritten").arg(path));
            return ExitRefused;
        }
    }

    // Stays empty under --unencrypted, and the messages below test exactly that to tell the two
    // cases apart.
    QByteArray secret;
    if (!parser.isSet(unencrypted)) {
        const QString failure = newKeyPassword(source, secretPath, &secret);
        if (!failure.isEmpty()) {
            printError(QStringLiteral("refused: %1").arg(failure));
            return ExitRefused;
        }
    }

    SecretKey key;
    generateSecretKey(&key);
    if (!secret.isEmpty())
        printError(QStringLiteral("Deriving the encryption key from the password..."));
    QByteArray secretFile = secretKeyFile(key, secret, defaultKdfLimits());
    // Wiped as soon as the derivation is done with it, whether or not the derivation produced a
    // file.
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), size_t(secret.size()));
    // An empty result is the only sign the derivation failed.
    if (secretFile.isEmpty()) {
        printError(
            QStringLiteral("refused: the key could not be derived from the password (not enough memory?)"));
        return ExitRefused;
    }

    // The directory is made only after the key exists, so a refused password or a failed
    // derivation leaves no new directory behind.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        printError(QStringLiteral("refused: the directory %1 could not be made").arg(dir.path()));
        return ExitRefused;
    }
    // Both files new: one made meanwhile (the derivation takes seconds) is
    // never replaced, and the key pair is placed whole or not at all.
    StagedWrites writes;
    QString failure = writes.addNew(secretPath, secretFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Wiped straight after staging, whether or not addNew succeeded, since the staged copy is all
    // that is needed from here.
    sodium_memzero(secretFile.data(), size_t(secretFile.size()));
    if (failure.isEmpty())
        failure = writes.addNew(publicPath, publicKeyFile(key), StagedWrites::readableByAll());
    QStringList notPutBack;
    if (failure.isEmpty())
        failure = writes.commit(&notPutBack);
    // A non-empty list means the commit failed partway and some files could not be rolled back. It
    // is checked before the plain failure because it names what was left on disk.
    if (!notPutBack.isEmpty()) {
        printError(
            QStringLiteral("failed: %1; these could not be put back and stay as this run left them: %2")
                .arg(failure, notPutBack.join(QStringLiteral(", "))));
        return ExitRefused;
    }
    if (!failure.isEmpty()) {
        printError(QStringLiteral("refused: %1").arg(failure));
        return ExitRefused;
    }

    // Only the public key line goes to stdout, so a script can capture it; everything else goes to
    // stderr.
    printOut(QString::fromLatin1(publicKeyLine(key)));
    printError(QStringLiteral("Secret key: %1%2 (keep it off the update server)\nPublic key: %3\n"
                              "Build the updater with every key it trusts, the everyday key and an "
                              "offline backup:\n"
                              "  -DUPDATER_PUBLIC_KEYS=\"<everyday line>;<backup line>\"")
                   .arg(secretPath, parser.isSet(unencrypted) ? QStringLiteral(", not encrypted") : QString(),
                        publicPath));
    return ExitDone;
}
