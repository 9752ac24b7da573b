// Every in-process test program gets a cache home of its own, removed when it
// ends, so no test meets a listing or changelist another run kept.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

void usePrivateCacheHome()
{
    static QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(usePrivateCacheHome)
