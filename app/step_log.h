#ifndef STEP_LOG_H
#define STEP_LOG_H

#include <QString>

// The phases of an update as lines of a fixed form, "step: <what>" or
// "step: <what> <path>", which tools that time a run read (bench/side_by_side.py,
// described in bench/README.md). Their words stay as they are; the debug lines
// beside them may change. Logged as info, which a support log keeps whole.
enum class Step {
    InstallerSaved,    // "step: installer saved <archive>"
    SignatureSaved,    // "step: signature saved <signature>"
    SignatureVerified, // "step: signature verified"
    UnpackStarted,     // "step: unpack started <archiver program>", the pair in place
    Unpacked,          // "step: unpacked <destination>", the archiver ended with exit code 0
};

void logStep(Step step, const QString &path = QString());

#endif
