#ifndef INDEX_PAGE_H
#define INDEX_PAGE_H

#include <QByteArray>
#include <QStringList>

// The file served for the directory itself on a server without directory
// listings: a static HTML page linking every file, one link per line, since
// the updater reads the listing line by line and finds a file by its link text.
QByteArray indexPage(const QStringList &fileNames);

// The name of that page in the files directory.
inline QString indexPageName()
{
    return QStringLiteral("index.html");
}

#endif
