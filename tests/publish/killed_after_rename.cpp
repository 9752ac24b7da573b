// Preloaded into updater-publish to kill it the way a power cut or kill -9
// would, right after its first rename into a served name (one not beginning
// with "."): the release stops there, with everything else still staged. A
// temporary file the toolkit made without a name gets one with linkat.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool served(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return (slash ? slash[1] : path[0]) != '.';
}

void killAfter(int result, const char *target)
{
    if (result == 0 && served(target))
        ::kill(::getpid(), SIGKILL);
}

} // namespace

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Real = int (*)(int, const char *, int, const char *, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    const int result = real ? real(fromDir, from, toDir, to, flags) : (errno = ENOSYS, -1);
    killAfter(result, to);
    return result;
}

extern "C" int rename(const char *from, const char *to)
{
    using Real = int (*)(const char *, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    killAfter(result, to);
    return result;
}

extern "C" int link(const char *from, const char *to)
{
    using Real = int (*)(const char *, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "link"));
    const int result = real(from, to);
    killAfter(result, to);
    return result;
}

extern "C" int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    using Real = int (*)(int, const char *, int, const char *, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "linkat"));
    const int result = real(fromDir, from, toDir, to, flags);
    killAfter(result, to);
    return result;
}
