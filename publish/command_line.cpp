/*
 * Shared plumbing for the subcommands. It prints lines to stdout and stderr, turns refusals and
 * usage errors into their exit codes, parses one subcommand's options with its own help and usage
 * text, and reads bounded decimal option values. commitWrites commits or discards a StagedWrites,
 * then maps how that went onto a message and an exit code.
 */
#include "publish/command_line.h"

#include "publish/staged_writes.h"

#include <cstdio>

void printOut(const QString &text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
    // Flushing after every line keeps stdout and stderr lines in the order they were made, even
    // when both go to one pipe.
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

int refused(const QString &reason)
{
    printError(QStringLiteral("refused: %1; nothing was changed").arg(reason));
    return ExitRefused;
}

// A failure passed in means the writes are discarded uncommitted; otherwise failure becomes
// commit's own reason, empty on success.
int commitWrites(StagedWrites *writes, QString failure)
{
    QStringList notPutBack;
    if (failure.isEmpty())
        failure = writes->commit(&notPutBack);
    else
        writes->discard();
    // Files that could not be restored are checked first. Their message leaves out "nothing was
    // changed", since that would not be true.
    if (!notPutBack.isEmpty()) {
        printError(
            QStringLiteral("failed: %1; these could not be put back and stay as this run left them: %2")
                .arg(failure, notPutBack.join(QStringLiteral(", "))));
        return ExitRefused;
    }
    if (!failure.isEmpty())
        return refused(failure);
    // Leftover files are only a note after a successful commit, and the run still ends ExitDone.
    const QStringList notDeleted = writes->notDeleted();
    if (!notDeleted.isEmpty())
        printError(
            QStringLiteral("note: removed from the listing but not deleted (hidden, so not served): %1")
                .arg(notDeleted.join(QStringLiteral(", "))));
    return ExitDone;
}

int usageError(const QString &subcommand, const QString &message)
{
    printError(
        QStringLiteral("updater-publish %1: %2\nSee: updater-publish %1 --help").arg(subcommand, message));
    return ExitUsage;
}

int parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, const QString &usage,
                    const QStringList &requiredOptions)
{
    const QString subcommand = arguments.value(0);
    // Words after a single dash, such as -dir, are read as long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    if (!parser.parse(arguments))
        return usageError(subcommand, parser.errorText());
    if (parser.isSet(help)) {
        // The toolkit's help starts with its own usage line; ours names the subcommand.
        QString text = parser.helpText();
        // Drops everything up to and including the first newline, which is the toolkit's usage
        // line.
        text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        std::fprintf(stdout, "Usage: updater-publish %s %s\n%s", qUtf8Printable(subcommand),
                     qUtf8Printable(usage), qUtf8Printable(text));
        return ExitDone;
    }
    // parse takes arguments[0] as the program name, so the subcommand itself is never a positional
    // argument here.
    if (!parser.positionalArguments().isEmpty())
        return usageError(subcommand,
                          QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    for (const QString &name : requiredOptions) {
        if (!parser.isSet(name))
            return usageError(subcommand, QStringLiteral("--%1 is required").arg(name));
    }
    return -1;
}

bool optionNumber(const QString &text, int min, int max, int *value)
{
    // Nine digits never overflow an int.
    if (text.isEmpty() || text.size() > 9)
        return false;
    // Only the ASCII digits pass, so signs, blanks and other scripts' digits are refused. Leading
    // zeros pass: "007" gives 7.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int number = text.toInt();
    if (number < min || number > max)
        return false;
    *value = number;
    return true;
}
