/*
 * Runs the rollout subcommand. It parses the changelist-signing options and exactly one rollout
 * choice, turns that choice into a Rollout, and passes it inside the refresh options to
 * signChangelistAgain. rolloutOptionsRefusal is kept apart from parsing and takes now as a
 * parameter, so the checks and the ramp start can be worked out without a command line or the
 * clock.
 */
#include "publish/rollout.h"

#include "publish/changelist_signing.h"
#include "publish/command_line.h"
#include "publish/product_files.h"
#include "publish/refresh.h"

#include <QDateTime>

QString rolloutOptionsRefusal(const RolloutOptions &options, qint64 now, Rollout *rollout)
{
    // --ramp-start is not counted because it only modifies --ramp; giving none of the four, or two
    // of them, is refused alike.
    const int given = int(!options.share.isEmpty()) + int(!options.rampDays.isEmpty()) + int(options.halt)
        + int(options.everyone);
    if (given != 1)
        return QStringLiteral("give exactly one of --share, --ramp, --halt and --everyone");
    if (!options.rampStart.isEmpty() && options.rampDays.isEmpty())
        return QStringLiteral("--ramp-start needs --ramp");
    // --everyone sets nothing here, so it yields a default-constructed Rollout.
    Rollout asked;
    if (options.halt) {
        // A halt is stored as a share of 0 %, not as a kind of its own.
        asked.kind = Rollout::Kind::Share;
        asked.sharePercent = 0;
    } else if (!options.share.isEmpty()) {
        asked.kind = Rollout::Kind::Share;
        if (!optionNumber(options.share, 0, 100, &asked.sharePercent))
            return QStringLiteral("--share takes a whole percentage from 0 to 100, not \"%1\"")
                .arg(options.share);
    } else if (!options.rampDays.isEmpty()) {
        asked.kind = Rollout::Kind::Ramp;
        if (!optionNumber(options.rampDays, 1, maxRampDays, &asked.rampDays))
            return QStringLiteral("--ramp takes whole days from 1 to %1, not \"%2\"")
                .arg(maxRampDays)
                .arg(options.rampDays);
        // The ramp starts at the caller's now unless --ramp-start is given.
        asked.rampStart = now;
        if (!options.rampStart.isEmpty()) {
            const QDateTime start = QDateTime::fromString(options.rampStart, Qt::ISODate);
            // Only a time marked as UTC passes, such as one ending in Z. A time with no zone or
            // with an offset like +01:00 gets another time spec and is refused, as is a time at or
            // before the start of 1970.
            if (!start.isValid() || start.timeSpec() != Qt::UTC || start.toSecsSinceEpoch() <= 0)
                return QStringLiteral(
                           "--ramp-start takes a UTC time such as 2027-01-13T09:00:00Z, not \"%1\"")
                    .arg(options.rampStart);
            asked.rampStart = start.toSecsSinceEpoch();
        }
    }
    *rollout = asked;
    return QString();
}

int runRollout(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sets how far the product's current release reaches and signs its changelist again "
        "(<Product>_Changelist.txt.minisig, nothing else): a share of the installs, a ramp that "
        "reaches every install over some days, a halt (0 %: nobody is offered it from now on), or "
        "every install. Each install's place is a hash of its own random identifier and the version, "
        "so a larger share keeps the installs a smaller one reached. Upload the signature; refresh "
        "keeps the rollout."));
    const ChangelistSigningOptions signing;
    signing.addTo(&parser);
    const QCommandLineOption share(
        QStringLiteral("share"), QStringLiteral("Offer the release to PERCENT % of the installs (0 to 100)."),
        QStringLiteral("PERCENT"));
    const QCommandLineOption ramp(QStringLiteral("ramp"),
                                  QStringLiteral("Rise evenly from none to every install over DAYS days."),
                                  QStringLiteral("DAYS"));
    const QCommandLineOption rampStart(
        QStringLiteral("ramp-start"),
        QStringLiteral("The ramp starts at TIME (UTC, e.g. 2027-01-13T09:00:00Z) "
                       "instead of now."),
        QStringLiteral("TIME"));
    const QCommandLineOption halt(QStringLiteral("halt"),
                                  QStringLiteral("Offer the release to nobody (0 %)."));
    const QCommandLineOption everyone(QStringLiteral("everyone"),
                                      QStringLiteral("Offer the release to every install (no rollout)."));
    parser.addOptions({share, ramp, rampStart, halt, everyone});
    const int parsed = parseSubcommand(
        parser, arguments,
        ChangelistSigningOptions::usage()
            + QStringLiteral(" (--share PERCENT | --ramp DAYS [--ramp-start TIME] | --halt | --everyone)"),
        ChangelistSigningOptions::required());
    // A value of 0 or more is an exit code to return at once; a negative value means go on.
    if (parsed >= 0)
        return parsed;
    const QString sub = QStringLiteral("rollout");
    ProductFiles files;
    int days = 0;
    RefreshPaths paths;
    RefreshOptions refreshOptions;
    // The signing setup is read before the rollout choice is checked, so a problem there is
    // reported first.
    const int unusable = signing.read(parser, sub, &files, &days, &paths, &refreshOptions);
    if (unusable >= 0)
        return unusable;
    Rollout rollout;
    const RolloutOptions options{parser.value(share), parser.value(ramp), parser.value(rampStart),
                                 parser.isSet(halt), parser.isSet(everyone)};
    // The wall clock is read only here, which is the now any ramp without --ramp-start starts
    // from.
    const QString badRollout = rolloutOptionsRefusal(options, QDateTime::currentSecsSinceEpoch(), &rollout);
    if (!badRollout.isEmpty())
        return usageError(sub, badRollout);
    // The rollout reaches signChangelistAgain only through the refresh options.
    refreshOptions.rollout = rollout;
    return signChangelistAgain(files, days, paths, refreshOptions);
}
