// What the administrator's policy makes of a run: whether it asks the server
// at all, and which server.
#include "app/build_config.h"
#include "app/update.h"
#include "cache/last_check.h"
#include "policy/policy_source.h"
#include "rules/update_names.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDebug>
#include <QLineEdit>

// Reads both places, logs what was refused, ignored and followed, and keeps the resolved policy in
// the member policy, which recordCheck reads later. False means the run was closed before any
// request; true means it goes on, possibly with a pacer and another server. The switch is tested
// before the time between checks, so a switched-off run never loads the last check.
bool Update::followPolicy()
{
    const PolicySources sources = readPolicySources();
    for (const QString &refused : sources.refused)
        qWarning().noquote() << "Policy not read:" << refused;
    policy = PolicyRules::resolve(sources.machine, sources.user);
    for (const QString &ignored : policy.ignored)
        qWarning().noquote() << "Policy value ignored:" << ignored;
    for (const QString &value : policy.inEffect)
        qInfo().noquote() << "Policy:" << value;

    // An optional compares equal to false only when it is set to false, so an unset switch leaves
    // updates on.
    if (policy.updatesEnabled == false) {
        qInfo().noquote() << "Updates are switched off by the organization's policy: the run ends before any"
                             " request";
        close();
        return false;
    }
    // Without this value the last check is neither loaded here nor stored by recordCheck.
    if (policy.minimumHoursBetweenChecks) {
        const int hours = *policy.minimumHoursBetweenChecks;
        const qint64 last = LastCheck::load(UpdateNames::productName);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (!PolicyRules::checkDue(last, now, hours)) {
            qInfo().noquote() << QStringLiteral(
                                     "The last check for %1 was at %2, less than %3 hours ago (the "
                                     "organization's policy): the run ends before any request")
                                     .arg(UpdateNames::productName, utcText(last))
                                     .arg(hours);
            close();
            return false;
        }
        // Here checkDue has let the run through, so the log says why a recorded time in the future
        // did not stop it.
        if (last > now)
            qInfo().noquote() << "The last check is recorded after now (the clock was set back): checking";
    }
    if (policy.maximumDownloadKBps.value_or(0) > 0) {
        // The value is widened before multiplying: the limit, 10000000 KB/s, times 1024 is
        // 10240000000 bytes, which is past the range of int.
        pacer = ReadPacer(qint64(*policy.maximumDownloadKBps) * 1024);
        qInfo().noquote() << QStringLiteral(
                                 "Every transfer of this run at most %1 KB/s (the organization's policy)")
                                 .arg(*policy.maximumDownloadKBps);
    }
    if (policy.updateUrl) {
        baseUrl = *policy.updateUrl;
        urlEdit->setText(baseUrl);
        qInfo().noquote() << "Asking the organization's update server" << baseUrl << "instead of"
                          << QString::fromUtf8(updateBaseUrl);
    }
    return true;
}

// The least time between checks counts from a run's first request.
void Update::recordCheck()
{
    // checkRecorded is set before storing, so a failed store warns once per run and is not
    // retried.
    if (checkRecorded || !policy.minimumHoursBetweenChecks)
        return;
    checkRecorded = true;
    if (!LastCheck::store(UpdateNames::productName, QDateTime::currentSecsSinceEpoch()))
        qWarning().noquote() << "The time of this check could not be kept: the next run checks whatever the"
                                " policy's least time between checks";
}
