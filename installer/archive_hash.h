#ifndef ARCHIVE_HASH_H
#define ARCHIVE_HASH_H

#include <QByteArray>
#include <memory>

// BLAKE2b-512 of an installer archive, fed with the bytes as they are written
// to the file, so a signed build checks the signature without reading the
// archive a second time.
class ArchiveHash
{
public:
    ArchiveHash();
    ~ArchiveHash();

    // Starts over: a new request writes the file from its first byte.
    void start();
    void stop();
    bool active() const { return running; }
    void add(const QByteArray &bytes);
    // The digest of everything added since start; stops.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> state;
    bool running = false;
};

#endif
