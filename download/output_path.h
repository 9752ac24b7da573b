#ifndef OUTPUT_PATH_H
#define OUTPUT_PATH_H

#include <QString>

// Where a download is saved: the file name in the download directory when that
// names an existing directory, else the bare name (the current directory).
struct OutputPath
{
    QString fileName;
    bool inDirectory = false;
};

OutputPath outputPathFor(const QString &directoryText, const QString &fileNameText);

// Only an existing installer archive (".zip", compared case-sensitively) is
// protected by the overwrite question.
bool needsOverwriteQuestion(const QString &fileName, bool exists);

#endif
