/*
 * Collects one check's answers per kind in a map. The caller notes each answer, stages its checked
 * body, and then either accepts the round or refuses it. Accepting writes every staged body to the
 * check cache and clears the map. Refusing drops the changelist and signature answers along with
 * their cache entries.
 */
#include "cache/check_round.h"

void CheckRound::noteAnswer(SavedFileKind kind, const QUrl &address, const CheckCache::Validators &validators,
                            bool keepable, bool fromKept)
{
    // insert replaces any earlier answer for the kind, dropping a body already staged for it.
    answers.insert(kind, {address, validators, keepable, fromKept, std::nullopt});
}

void CheckRound::stage(SavedFileKind kind, const QByteArray &body)
{
    const auto answer = answers.find(kind);
    // A body for a kind never noted, or for an answer that is not keepable, is dropped silently.
    if (answer != answers.end() && answer->keepable)
        answer->body = body;
}

QList<QUrl> CheckRound::accept()
{
    QList<QUrl> kept;
    for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer) {
        // Only staged answers are stored; a failed store leaves that address out of the returned
        // list.
        if (answer->body
            && CheckCache::store(answer.key(), answer->address, answer->validators, *answer->body))
            kept << answer->address;
    }
    // Clearing the map makes a second accept keep nothing.
    answers.clear();
    return kept;
}

bool CheckRound::refuse()
{
    bool keptCopyUsed = false;
    for (const SavedFileKind kind : {SavedFileKind::Changelist, SavedFileKind::ChangelistSignature}) {
        const auto answer = answers.constFind(kind);
        if (answer == answers.cend())
            continue;
        keptCopyUsed = keptCopyUsed || answer->fromKept;
        // This removes whatever the cache holds for that kind and address, not only this round's
        // body.
        CheckCache::remove(kind, answer->address);
        answers.remove(kind);
    }
    return keptCopyUsed;
}
