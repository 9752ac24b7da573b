#ifndef FILE_SIZE_SIGNAL_H
#define FILE_SIZE_SIGNAL_H

// On POSIX systems a write past the file-size limit (ulimit -f) kills the
// process with SIGXFSZ and leaves a truncated download behind. Ignoring it turns
// that into a failed write, which the download engine handles like a full disk.
// Windows has no such signal; there this does nothing.
void ignoreFileSizeSignal();

#endif
