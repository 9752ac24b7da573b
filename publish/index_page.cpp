/*
 * Builds the static index page with one link line per file name, in the order given.
 */
#include "publish/index_page.h"

#include <QUrl>

QByteArray indexPage(const QStringList &fileNames)
{
    QByteArray page
        = "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>Update files</title></head>\n"
          "<body>\n<h1>Update files</h1>\n";
    for (const QString &name : fileNames) {
        // The href is percent-encoded and the link text HTML-escaped, so any name stays inside its
        // own single line.
        page += "<a href=\"" + QUrl::toPercentEncoding(name) + "\">" + name.toHtmlEscaped().toUtf8()
            + "</a><br>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}
