#ifndef PASSWORD_H
#define PASSWORD_H

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

// Where a secret key's password comes from. Each returns an empty string on
// success, else the reason in words; the password is never echoed or logged.

// Names a password file for runs without a terminal (CI). Never the password
// itself: an environment's values show in process listings.
constexpr const char *passwordFileVariable = "UPDATER_PUBLISH_PASSWORD_FILE";

struct PasswordSource
{
    enum class Kind { Terminal, File, Descriptor };
    Kind kind = Kind::Terminal;
    QString file;        // Kind::File
    int descriptor = -1; // Kind::Descriptor
};

// What the command line and the environment ask for.
struct PasswordRequest
{
    std::optional<QString> file;       // --password-file FILE
    std::optional<QString> descriptor; // --password-fd N
    QString environmentFile;           // UPDATER_PUBLISH_PASSWORD_FILE; empty when unset
};

// --password-file or --password-fd (never both: which was meant?), else the
// file the environment names (the command line says more about this run
// than the environment), else the terminal. Why not, or an empty string.
QString passwordSourceRefusal(const PasswordRequest &request, PasswordSource *source);

// --password-file and --password-fd, as every command that signs takes them.
struct PasswordOptions
{
    PasswordOptions();
    void addTo(QCommandLineParser *parser) const;
    // Either option given.
    bool given(const QCommandLineParser &parser) const;
    // The source the parsed options and the environment name; why not (a
    // usage error), or an empty string.
    QString read(const QCommandLineParser &parser, PasswordSource *source) const;
    // How they are written in a usage line.
    static QString usage();

    QCommandLineOption file, descriptor;
};

// Why password cannot protect a new key: shorter than 12 characters, or
// unlike its confirmation when one was asked for. An empty string when it can.
QString newPasswordRefusal(const QByteArray &password, const QByteArray *confirmation);

// The first line of the file, without its line end.
QString passwordFromFile(const QString &path, QByteArray *password);

// The first line read from an open file descriptor, without its line end.
QString passwordFromDescriptor(int descriptor, QByteArray *password);

// The password of the existing key at keyPath, from source; the terminal's
// prompt names the key.
QString keyPassword(const PasswordSource &source, const QString &keyPath, QByteArray *password);

// The password for a new key at keyPath, from source; the terminal asks twice.
// Refused as newPasswordRefusal says.
QString newKeyPassword(const PasswordSource &source, const QString &keyPath, QByteArray *password);

struct SecretKey;

// Reads the minisign secret key at keyPath; an encrypted one with the password
// from source. The reason names the key file.
QString readSecretKey(const QString &keyPath, const PasswordSource &source, SecretKey *key);

#endif
