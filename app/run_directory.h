#ifndef RUN_DIRECTORY_H
#define RUN_DIRECTORY_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The directory of one run: made fresh with a random name inside the download
// directory, open to the running user only, so no other local user can place,
// replace or read anything the run saves, unpacks or starts. Everything in it
// is removed when the run ends, except what the run has chosen to keep: the
// unpacked installer the started product runs from, or a partly downloaded
// installer and its record for the next run to continue.
class RunDirectory
{
public:
    // Nullptr with the reason in failure when no directory could be made.
    static std::unique_ptr<RunDirectory> create(const QString &parent, QString *failure);
    ~RunDirectory();

    QString path() const;

    // Keeps this entry (a directory or a file) of the run directory when the run ends.
    void keep(const QString &entry);

private:
    explicit RunDirectory(const QString &parent);

    QTemporaryDir dir;
    QStringList kept;
};

#endif
