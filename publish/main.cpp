// updater-publish: the vendor's side of the updater. Makes the signing keys,
// turns an installer archive into a ready files directory, removes old
// releases from it, keeps its changelist's signature current, and checks a
// directory or a live server the way the updater reads it.

#include "download/network_thread_hold.h"
#include "publish/check.h"
#include "publish/command_line.h"
#include "publish/keygen.h"
#include "publish/pack.h"
#include "publish/prune.h"
#include "publish/refresh.h"
#include "publish/rollout.h"
#include "publish/release.h"
#include "publish/staged_writes.h"
#include "publish/status.h"

#include <QCoreApplication>

#include <sodium.h>

namespace {

const char *const overview
    = "Usage: updater-publish SUBCOMMAND [options]\n"
      "\n"
      "  keygen   make a minisign key pair for signed updates\n"
      "  pack     make an installer archive of a folder that block updates reuse\n"
      "  release  publish an installer archive into a files directory\n"
      "  prune    remove a product's releases older than the last N\n"
      "  refresh  sign a product's changelist again before its signature expires\n"
      "  rollout  offer the current release to a share of the installs, a ramp, or halt it\n"
      "  check    what the updater would be offered by a files directory or a server\n"
      "  status   what a files directory publishes, product by product\n"
      "\n"
      "updater-publish SUBCOMMAND --help describes each one.\n"
      "Exit codes: 0 done, 1 refused (the reason on stderr) or, for check and status,\n"
      "not accepted, 2 usage.\n";

// Holds the network thread at the start of each request as the updater does,
// so a live server's bodies stay bounded in memory here too.
using PublishApplication = NetworkHoldingApplication<QCoreApplication>;

} // namespace

int main(int argc, char *argv[])
{
    PublishApplication app(argc, argv);
    if (sodium_init() < 0) {
        printError(QStringLiteral("the signature library could not be started"));
        return ExitRefused;
    }
    const QStringList arguments = app.arguments().mid(1);
    const QString subcommand = arguments.value(0);
    if (subcommand == QLatin1String("--help") || subcommand == QLatin1String("-h")) {
        std::fputs(overview, stdout);
        return ExitDone;
    }
    // A signal ends the wait for the password, so the terminal gets its echo back.
    if (subcommand == QLatin1String("keygen")) {
        stopStagingOnTerminationSignals();
        return runKeygen(arguments);
    }
    if (subcommand == QLatin1String("pack")) {
        stopStagingOnTerminationSignals();
        return runPack(arguments, QStringLiteral(UPDATER_PUBLISH_ARCHIVER));
    }
    if (subcommand == QLatin1String("release")) {
        stopStagingOnTerminationSignals();
        return runRelease(arguments, QStringLiteral(UPDATER_PUBLISH_ARCHIVER));
    }
    if (subcommand == QLatin1String("prune")) {
        stopStagingOnTerminationSignals();
        return runPrune(arguments);
    }
    if (subcommand == QLatin1String("refresh")) {
        stopStagingOnTerminationSignals();
        return runRefresh(arguments);
    }
    if (subcommand == QLatin1String("rollout")) {
        stopStagingOnTerminationSignals();
        return runRollout(arguments);
    }
    if (subcommand == QLatin1String("check"))
        return runCheck(arguments, QStringLiteral(UPDATER_PUBLISH_ARCHIVER));
    if (subcommand == QLatin1String("status"))
        return runStatus(arguments, QStringLiteral(UPDATER_PUBLISH_ARCHIVER));
    std::fputs(overview, stderr);
    return ExitUsage;
}
