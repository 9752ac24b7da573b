#ifndef SERVER_VIEW_H
#define SERVER_VIEW_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// An update server's files directory as the updater sees it: the listing (the
// page served for the directory itself) and files by name. Each returns an
// empty string on success, else why the updater would not get the file.
class ServerView
{
public:
    virtual ~ServerView() = default;
    virtual QString listing(QByteArray *body) = 0;
    virtual QString file(const QString &name, QByteArray *body) = 0;
    // The file as a path on disk (fetched first when the server is remote).
    virtual QString localCopy(const QString &name, QString *path) = 0;
};

// A local directory as a server without directory listings serves it: the
// listing is its index page.
class DirectoryView : public ServerView
{
public:
    explicit DirectoryView(const QString &dir)
        : dir(dir)
    { }
    QString listing(QByteArray *body) override;
    QString file(const QString &name, QByteArray *body) override;
    QString localCopy(const QString &name, QString *path) override;

private:
    QString dir;
};

// The files a server would serve from dir, sorted: regular, not hidden, not
// the index page or the release lock (which Windows does not hide).
QStringList servedFileNames(const QString &dir);

// The hidden files of dir (names beginning with "."), sorted; on Windows,
// where a leading dot hides nothing, the same names.
QStringList hiddenFileNames(const QString &dir);

// Reads a file of the directory into bytes; refuses a symbolic link, which
// could lead anywhere. Empty string on success, else why not.
QString readDirectoryFile(const QString &path, QByteArray *bytes);

#endif
