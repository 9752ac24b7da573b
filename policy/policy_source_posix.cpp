// The Linux policy: one system file, read only when no other user could have
// written it.
#include "app/build_config.h"
#include "policy/policy_source.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<PolicyRules::FileFacts> factsOf(const QString &path, bool directory)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    PolicyRules::FileFacts facts;
    facts.rightKind = directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    facts.owner = info.st_uid;
    facts.mode = info.st_mode & 07777;
    return facts;
}

} // namespace

PolicySources readPolicySources()
{
    PolicySources sources;
    const QString path = QString::fromUtf8(policyLocation);
    sources.machine.where = path;
    sources.user.where = QStringLiteral("(no user policy on this system)");
    const std::optional<PolicyRules::FileFacts> file = factsOf(path, false);
    if (!file)
        return sources; // no policy: the usual case
    const QString directoryPath = QFileInfo(path).absolutePath();
    const std::optional<PolicyRules::FileFacts> directory = factsOf(directoryPath, true);
    QString why = PolicyRules::untrustedReason(*file, geteuid(), false);
    QString what = path;
    if (why.isEmpty()) {
        what = directoryPath + QStringLiteral(", the policy file's directory,");
        why = directory ? PolicyRules::untrustedReason(*directory, geteuid(), true)
                        : QStringLiteral("cannot be read");
    }
    if (!why.isEmpty()) {
        sources.refused << QStringLiteral("%1 %2").arg(what, why);
        return sources;
    }
    // The toolkit reads a file it may not open as an empty one: say so instead.
    QFile readable(path);
    if (!readable.open(QIODevice::ReadOnly)) {
        sources.refused << QStringLiteral("%1 cannot be read: %2").arg(path, readable.errorString());
        return sources;
    }
    readable.close();
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        sources.refused << QStringLiteral("%1 is not an ini file that can be read").arg(path);
        return sources;
    }
    // Values outside a group (or in [General]); a group is not ours to read.
    for (const QString &name : settings.childKeys())
        sources.machine.values.insert(name, settings.value(name));
    return sources;
}
