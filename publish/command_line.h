#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class StagedWrites;

// How a run of the tool ends.
enum ExitCode { ExitDone = 0, ExitRefused = 1, ExitUsage = 2 };

// Messages for the vendor: results on stdout, refusals and notes on stderr.
void printOut(const QString &text);
void printError(const QString &text);

// Parses one subcommand's arguments (arguments[0] is the subcommand).
// Returns -1 to go on, else the exit code: --help printed (0) or a usage error
// printed (2). requiredOptions must all be given.
int parseSubcommand(QCommandLineParser &parser, const QStringList &arguments, const QString &usage,
                    const QStringList &requiredOptions);

// An option's whole number from min to max, written in decimal digits alone
// (no sign, no blank); false for anything else.
bool optionNumber(const QString &text, int min, int max, int *value);

// A refusal: the reason, that nothing was changed, then ExitRefused.
int refused(const QString &reason);

// Commits writes unless failure is set already, and tells how it ended: 0 when
// committed, else the refusal, or what could not be put back.
int commitWrites(StagedWrites *writes, QString failure);

// A usage error: the message and a pointer to --help, then ExitUsage.
int usageError(const QString &subcommand, const QString &message);

#endif
