#ifndef CHECK_ROUND_H
#define CHECK_ROUND_H

#include "cache/check_cache.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QUrl>
#include <optional>

// The answers of one check for the listing, the changelist and its signature,
// held until the run accepts them together (a signed build: once the
// changelist's signature passed). Kept any earlier, one forged answer under
// the genuine file's validators would be asked about as current by every
// later check, and the genuine server would keep answering "unchanged".
class CheckRound
{
public:
    // The answer of kind came from address (redirects followed) with these
    // validators; keepable: the answer allows keeping (CheckCache::mayKeepAnswer);
    // fromKept: a 304, so the run goes on with the copy kept before.
    void noteAnswer(SavedFileKind kind, const QUrl &address, const CheckCache::Validators &validators,
                    bool keepable, bool fromKept);

    // The body of kind's answer passed its own checks: kept once the round is accepted.
    void stage(SavedFileKind kind, const QByteArray &body);

    // Keeps every staged body for the next check; the addresses kept.
    QList<QUrl> accept();

    // The changelist was refused: its answer and its signature's are dropped,
    // and what the cache held for their addresses goes; the listing's stays
    // staged for the changelist asked for again. True when either was the
    // copy kept before: asking again without it may bring the genuine file.
    bool refuse();

private:
    struct Answer
    {
        QUrl address;
        CheckCache::Validators validators;
        bool keepable = false;
        bool fromKept = false;
        std::optional<QByteArray> body;
    };
    QMap<SavedFileKind, Answer> answers;
};

#endif
