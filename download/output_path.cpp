/*
 * Builds the save path from the directory and file name texts, using the listing's name when no
 * name is given, and decides when overwriting needs a question.
 */
#include "download/output_path.h"
#include "rules/update_names.h"

#include <QDir>
#include <QFileInfo>

OutputPath outputPathFor(const QString &directoryText, const QString &fileNameText)
{
    OutputPath out;
    out.fileName = fileNameText.trimmed();
    if (out.fileName.isEmpty())
        out.fileName = UpdateNames::listingFileName;
    const QString directory = QDir::cleanPath(directoryText.trimmed());
    // A directory that does not exist leaves the bare name and inDirectory false.
    if (!directory.isEmpty() && QFileInfo(directory).isDir()) {
        out.fileName.prepend(directory + QLatin1Char('/'));
        out.inDirectory = true;
    }
    return out;
}

bool needsOverwriteQuestion(const QString &fileName, bool exists)
{
    return exists && fileName.endsWith(UpdateNames::savedInstallerSuffix);
}
