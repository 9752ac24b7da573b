/*
 * Turns the raw values of a machine place and a user place into one Policy, beside a few rules
 * that use it. resolve maps each place's names onto the known names regardless of capitals, then
 * take tries each known name's machine value before the user's through that name's read function,
 * and the first that reads becomes the setting. Every unknown, doubled or unreadable value lands
 * in ignored with its reason, and every accepted one in inEffect.
 */
#include "policy/policy_rules.h"

#include "rules/version_rules.h"

namespace PolicyRules {

namespace {

// A number from a DWORD or QWORD, or from text of decimal digits alone.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    // Integer types are converted as they stand; only text is checked digit by digit.
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // At most nine digits after trimming, so the number stays below 1,000,000,000: " 42 "
        // reads 42, while "-1", "4.0" and "1 000" fail the digit loop.
        if (text.isEmpty() || text.size() > 9)
            return std::nullopt;
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        return text.toLongLong();
    }
    default:
        return std::nullopt;
    }
}

// The text of a value given as text (REG_SZ, an ini value), or nothing.
std::optional<QString> text(const QVariant &value)
{
    // A number stored as a DWORD is not text here, so it never reaches a word comparison.
    if (static_cast<QMetaType::Type>(value.type()) != QMetaType::QString)
        return std::nullopt;
    return value.toString().trimmed();
}

QString shown(const QVariant &value)
{
    // A list is shown joined by commas; anything else as its text in quotes.
    if (value.type() == QVariant::StringList)
        return QStringLiteral("a list \"%1\"").arg(value.toStringList().join(QLatin1Char(',')));
    return QStringLiteral("\"%1\"").arg(value.toString());
}

template <typename T>
void take(const QString &name, std::optional<T> (*read)(const QVariant &, QString *), const Scope &machine,
          const Scope &user, std::optional<T> *into, Policy *policy)
{
    // The machine place comes first, so its readable value outranks the user's; a refused value is
    // listed even when an earlier place already set the name.
    for (const Scope *scope : {&machine, &user}) {
        if (!scope->values.contains(name))
            continue;
        const QVariant value = scope->values.value(name);
        QString why;
        std::optional<T> read_ = read(value, &why);
        if (!read_) {
            policy->ignored << QStringLiteral("%1 in %2: %3 %4").arg(name, scope->where, shown(value), why);
            continue;
        }
        // A later readable value is not taken and is listed in neither inEffect nor ignored:
        // machine 1 and user 0 give 1, and only the machine's line shows.
        if (!*into) {
            *into = read_;
            policy->inEffect << QStringLiteral("%1 %2 (from %3)").arg(name, shown(value), scope->where);
        }
    }
}

// The known name that name spells in any capitals, or an empty text.
QString knownName(const QString &name)
{
    for (const QString &known : {updatesEnabledName, maximumVersionName, updateUrlName, minimumHoursName,
                                 meteredConnectionsName, maximumDownloadName}) {
        // Compared regardless of capitals; the known spelling is what is returned, so later
        // lookups use one key.
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return known;
    }
    return QString();
}

// The place's values under their known names; a name not known, or given more
// than once in different capitals, is listed in *ignored instead.
Scope byKnownName(const Scope &scope, QStringList *ignored)
{
    // Each known name collects every spelling found in this place.
    QMap<QString, QStringList> spellings;
    for (const QString &name : scope.values.keys()) {
        const QString known = knownName(name);
        if (known.isEmpty())
            *ignored << QStringLiteral("%1 in %2: not a value the updater knows").arg(name, scope.where);
        else
            spellings[known] << name;
    }
    Scope values{scope.where, {}};
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        // Two spellings of one name leave that name absent in this place, so take can still find
        // it in the other place.
        if (it.value().size() > 1)
            *ignored << QStringLiteral(
                            "%1 in %2: given more than once in different capitals (\"%3\"), so none "
                            "of them is followed")
                            .arg(it.key(), scope.where, it.value().join(QStringLiteral("\", \"")));
        else
            values.values.insert(it.key(), scope.values.value(it.value().first()));
    }
    return values;
}

} // namespace

std::optional<bool> readSwitch(const QVariant &value, QString *why)
{
    // 0 and 1 count as numbers or digit text ("01" reads true); any other number falls through to
    // the word check and fails there.
    if (const std::optional<qint64> number = wholeNumber(value)) {
        if (*number == 0 || *number == 1)
            return *number == 1;
    }
    if (const std::optional<QString> word = text(value)) {
        if (word->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (word->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    *why = QStringLiteral("is not 0 or 1");
    return std::nullopt;
}

std::optional<QString> readVersion(const QVariant &value, QString *why)
{
    const std::optional<QString> version = text(value);
    // The leading digit is required before the shared version check runs.
    if (!version || version->isEmpty() || version->front() < QLatin1Char('0')
        || version->front() > QLatin1Char('9')) {
        *why = QStringLiteral("is not a version text beginning with a digit");
        return std::nullopt;
    }
    const QString unsafe = unsafeVersionReason(*version);
    if (!unsafe.isEmpty()) {
        *why = QStringLiteral("is not a version text: ") + unsafe;
        return std::nullopt;
    }
    return version;
}

std::optional<QString> readUpdateUrl(const QVariant &value, QString *why)
{
    const std::optional<QString> written = text(value);
    if (!written) {
        *why = QStringLiteral("is not text");
        return std::nullopt;
    }
    const QUrl url(*written, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        *why = QStringLiteral("is not an absolute URL");
        return std::nullopt;
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        *why = QStringLiteral("is neither http nor https");
        return std::nullopt;
    }
    if (url.host().isEmpty()) {
        *why = QStringLiteral("names no host");
        return std::nullopt;
    }
    // The program's requests carry no credentials it was not asked for at a prompt.
    if (!url.userInfo().isEmpty()) {
        *why = QStringLiteral("holds a user name or password");
        return std::nullopt;
    }
    // File names are appended to it.
    if (url.hasQuery() || url.hasFragment() || !url.path().endsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("is not a files directory (a path ending in '/', no query or fragment)");
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded);
}

std::optional<int> readHours(const QVariant &value, QString *why)
{
    const std::optional<qint64> hours = wholeNumber(value);
    // Both ends are allowed; the cast to int comes only after the range check.
    if (!hours || *hours < 0 || *hours > maximumHoursBetweenChecks) {
        *why = QStringLiteral("is not a whole number of hours from 0 to %1").arg(maximumHoursBetweenChecks);
        return std::nullopt;
    }
    return static_cast<int>(*hours);
}

std::optional<CostRules::MeteredPolicy> readMeteredConnections(const QVariant &value, QString *why)
{
    // Non-text values never reach the word lookup; the reason is set only when nothing was read.
    const std::optional<QString> word = text(value);
    const auto read = word ? CostRules::meteredPolicyFromWord(*word) : std::nullopt;
    if (!read)
        *why = QStringLiteral("is not ask, defer or allow");
    return read;
}

std::optional<int> readDownloadKBps(const QVariant &value, QString *why)
{
    const std::optional<qint64> rate = wholeNumber(value);
    if (!rate || *rate < 0 || *rate > maximumDownloadKBpsLimit) {
        *why = QStringLiteral("is not a whole number of KB per second from 0 to %1")
                   .arg(maximumDownloadKBpsLimit);
        return std::nullopt;
    }
    return static_cast<int>(*rate);
}

Policy resolve(const Scope &machinePlace, const Scope &userPlace)
{
    Policy policy;
    // Name problems of both places go into ignored before any value is read, machine place first;
    // value problems follow in the order of the take calls.
    const Scope machine = byKnownName(machinePlace, &policy.ignored);
    const Scope user = byKnownName(userPlace, &policy.ignored);
    take(updatesEnabledName, &readSwitch, machine, user, &policy.updatesEnabled, &policy);
    take(maximumVersionName, &readVersion, machine, user, &policy.maximumVersion, &policy);
    take(updateUrlName, &readUpdateUrl, machine, user, &policy.updateUrl, &policy);
    take(minimumHoursName, &readHours, machine, user, &policy.minimumHoursBetweenChecks, &policy);
    take(meteredConnectionsName, &readMeteredConnections, machine, user, &policy.meteredConnections, &policy);
    take(maximumDownloadName, &readDownloadKBps, machine, user, &policy.maximumDownloadKBps, &policy);
    return policy;
}

bool checkDue(qint64 lastCheck, qint64 now, int minimumHours)
{
    // A negative last check, or one later than now, makes a check due at once.
    if (lastCheck < 0 || lastCheck > now)
        return true;
    // Multiplied as qint64; with lastCheck 1000, now 8200 and 2 hours, 7200 >= 7200 makes it due,
    // and 0 hours is always due.
    return now - lastCheck >= qint64(minimumHours) * 3600;
}

bool withinMaximum(const QString &version, const QString &maximum)
{
    const VersionOrder order = compareVersions(version, maximum);
    // Any order but Lower or Equal, whatever compareVersions reports, counts as above the maximum.
    return order == VersionOrder::Lower || order == VersionOrder::Equal;
}

QString promptDetails(const QString &notes, const QString &managedLine)
{
    if (managedLine.isEmpty())
        return notes;
    if (notes.isEmpty())
        return managedLine;
    // The managed line leads, with a blank line between it and the notes.
    return managedLine + QStringLiteral("\n\n") + notes;
}

QString untrustedReason(const FileFacts &facts, uint user, bool isDirectory)
{
    if (!facts.rightKind)
        return isDirectory ? QStringLiteral("is not a directory (or is a link)")
                           : QStringLiteral("is not a regular file (or is a link)");
    // Root or the given user may own it; any other owner is refused.
    if (facts.owner != 0 && facts.owner != user)
        return QStringLiteral("belongs to user %1, neither root nor this user").arg(facts.owner);
    // 0022 tests the group and other write bits: 0644 passes, while 0664 and 0646 are refused.
    if (facts.mode & 0022)
        return QStringLiteral("may be written by its group or by anyone");
    return QString();
}

} // namespace PolicyRules
