#ifndef DOWNLOAD_FAILURE_H
#define DOWNLOAD_FAILURE_H

#include <QString>

// What the user is told when the installer cannot be downloaded, by what the
// server answered: a working connection must not send them to check it.
enum class DownloadFailure {
    NotFound,    // the server says the file is not there (404, 410)
    ServerError, // the server answered, with another error or an unusable redirect
    NoAnswer,    // no answer, or one cut short: the connection is the likely cause
    DiskFull,    // the download would leave too little free space on its disk
};

// httpStatus is the reply's status code, 0 when no status line arrived.
DownloadFailure downloadFailureOf(int httpStatus);

// The status as the user reads it: "HTTP 503 Service Unavailable". The reason
// phrase is the server's own text: kept short and on one line.
QString serverAnswerText(int httpStatus, const QString &reasonPhrase);

// The box's sentence; answer names the server's answer for ServerError, the
// download folder for DiskFull.
QString downloadFailureText(DownloadFailure failure, const QString &answer);

#endif
