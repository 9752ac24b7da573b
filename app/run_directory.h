#ifndef RUN_DIRECTORY_H
#define RUN_DIRECTORY_H

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The directory of one run: made fresh with a random name inside the download
// directory, open to the running user only, so no other local user can place,
// replace or read anything the run saves, unpacks or starts. Everything in it
// is removed when the run ends, except a directory the run has chosen to keep
// (the unpacked installer the started product runs from).
class RunDirectory
{
public:
    // Nullptr with the reason in failure when no directory could be made.
    static std::unique_ptr<RunDirectory> create(const QString &parent, QString *failure);
    ~RunDirectory();

    QString path() const;

    // Keeps this directory inside the run directory when the run ends.
    void keep(const QString &directory);

private:
    explicit RunDirectory(const QString &parent);

    QTemporaryDir dir;
    QString kept;
};

#endif
