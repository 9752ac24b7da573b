/*
 * Turns each Step into its fixed words and logs one info line, adding the path after a space only
 * when one is given.
 */
#include "app/step_log.h"

#include <QDebug>

namespace {

const char *stepWords(Step step)
{
    switch (step) {
    case Step::InstallerSaved:
        return "installer saved";
    case Step::SignatureSaved:
        return "signature saved";
    case Step::SignatureVerified:
        return "signature verified";
    case Step::UnpackStarted:
        return "unpack started";
    case Step::Unpacked:
        return "unpacked";
    }
    // Only an out-of-range value gets here, logging a bare "step: ".
    return "";
}

} // namespace

void logStep(Step step, const QString &path)
{
    QString line = QStringLiteral("step: ") + QLatin1String(stepWords(step));
    if (!path.isEmpty())
        line += QLatin1Char(' ') + path;
    qInfo().noquote() << line;
}
