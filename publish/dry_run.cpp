/*
 * Prints what a --dry-run would do. dryRunLines walks the StagedWrites plan in its order, one line
 * per add, replace or remove, then any claim that would be signed with its record path, and always
 * ends by saying nothing was changed in dir. finishDryRun prints those lines, or refuses when the
 * run failed before that point.
 */
#include "publish/dry_run.h"

#include "publish/command_line.h"

#include <QDir>

QStringList dryRunLines(const QString &dir, const std::vector<PlannedChange> &changes,
                        const DryRunClaim &claim)
{
    QStringList lines;
    for (const PlannedChange &change : changes) {
        switch (change.kind) {
        case PlannedChange::Kind::Add:
            lines << QStringLiteral("dry run: would add %1 (%2 bytes)").arg(change.name).arg(change.bytes);
            break;
        case PlannedChange::Kind::Replace:
            // Replace reports both sizes, the new one first and the current one after "now".
            lines << QStringLiteral("dry run: would replace %1 (%2 bytes, now %3)")
                         .arg(change.name)
                         .arg(change.bytes)
                         .arg(change.previousBytes);
            break;
        case PlannedChange::Kind::Remove:
            // A removal has no new content, so its size is the file's current one.
            lines << QStringLiteral("dry run: would remove %1 (%2 bytes)")
                         .arg(change.name)
                         .arg(change.previousBytes);
            break;
        }
    }
    // An empty plan still prints a line, so the output never shows only the closing line.
    if (changes.empty())
        lines << QStringLiteral("dry run: would change no file");
    // An empty trusted comment means nothing would be signed, and then neither claim line is
    // printed.
    if (!claim.trustedComment.isEmpty()) {
        lines << QStringLiteral("dry run: would sign the claim: %1")
                     .arg(QString::fromUtf8(claim.trustedComment));
        lines << QStringLiteral("dry run: would record it in %1")
                     .arg(QDir::toNativeSeparators(claim.recordPath));
    }
    lines << QStringLiteral("dry run: nothing was changed in %1").arg(QDir::toNativeSeparators(dir));
    return lines;
}

int finishDryRun(const StagedWrites &writes, const QString &failure, const QString &dir,
                 const DryRunClaim &claim)
{
    // A failed run prints only the refusal, not the partial plan.
    if (!failure.isEmpty())
        return refused(failure);
    for (const QString &line : dryRunLines(dir, writes.planned(), claim))
        printOut(line);
    return ExitDone;
}
