/*
 * Turns a failed download into a failure kind, a short status text and the translated sentence
 * shown to the user.
 */
#include "download/download_failure.h"

#include <QCoreApplication>
#include <QRegularExpression>

DownloadFailure downloadFailureOf(int httpStatus)
{
    // Only 404 and 410 count as NotFound. Status 0, and any code below 400 (including a 3xx),
    // counts as NoAnswer.
    if (httpStatus == 404 || httpStatus == 410)
        return DownloadFailure::NotFound;
    if (httpStatus >= 400)
        return DownloadFailure::ServerError;
    return DownloadFailure::NoAnswer;
}

QString serverAnswerText(int httpStatus, const QString &reasonPhrase)
{
    QString phrase = reasonPhrase.simplified();
    // simplified already folds white space onto one line; any control characters left after it are
    // removed here.
    phrase.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    // A phrase over 60 characters is cut to 60 and ends with a single ellipsis character.
    if (phrase.size() > 60)
        phrase = phrase.left(60) + QChar(0x2026);
    const QString status = QStringLiteral("HTTP %1").arg(httpStatus);
    // With no phrase left, only "HTTP 503" style text is returned.
    return phrase.isEmpty() ? status : status + QLatin1Char(' ') + phrase;
}

QString downloadFailureText(DownloadFailure failure, const QString &answer)
{
    switch (failure) {
    case DownloadFailure::NotFound:
        return QCoreApplication::translate(
            "Update",
            "The update is not on the server. The vendor may not have finished publishing it yet. "
            "Please try again later, or contact the vendor if this keeps happening.");
    case DownloadFailure::ServerError:
        return QCoreApplication::translate(
                   "Update",
                   "The update server answered with an error (%1), so the update could not be "
                   "downloaded. Please try again later. If this keeps happening, contact the vendor.")
            .arg(answer);
    case DownloadFailure::DiskFull:
        return QCoreApplication::translate(
                   "Update",
                   "The disk is full: there is not enough free space in %1 to download the update. "
                   "Please free some space on that disk and try again.")
            .arg(answer);
    case DownloadFailure::NoAnswer:
        break;
    }
    // NoAnswer, and any value that matches no case above, gets the sentence about the connection.
    return QCoreApplication::translate("Update",
                                       "The update could not be downloaded. Please check your "
                                       "internet connection and try again later.");
}
