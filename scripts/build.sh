# Sourced by the scripts: installs what is missing, then configures and builds
# the project into a build tree.
#   build_project BUILD_DIR [CMAKE_OPTION...]
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

build_project() {
    local dir=$1
    shift
    install_missing_packages
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir"
}

# The test port a build tree's test programs have compiled in, for the Python
# side that serves it.
test_port_of() {
    sed -n 's/^UPDATER_TEST_PORT:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# What listens on a TCP port of this machine, one "pid N: command line" a
# process, or nothing when the port is free.
port_holders() {
    local listeners
    listeners=$(ss -Hltnp "sport = :$1" 2>/dev/null) || true
    [ -n "$listeners" ] || return 0
    local pids
    pids=$(grep -o 'pid=[0-9]*' <<<"$listeners" | cut -d= -f2 | sort -un)
    if [ -z "$pids" ]; then
        echo "a process of another user (ss -ltnp as root names it)"
        return 0
    fi
    local pid
    for pid in $pids; do
        echo "pid $pid: $(ps -o args= -p "$pid" 2>/dev/null || echo '(gone)')"
    done
}

# Stops the script when something already listens on PORT, naming it: a
# server started there next would fail, or a test would meet a stranger's
# answers. USE says what the script needs the port for, HINT how to move it.
#   require_free_port PORT USE [HINT]
require_free_port() {
    local holders
    holders=$(port_holders "$1")
    [ -n "$holders" ] || return 0
    {
        echo "$(basename "$0"): port $1 on 127.0.0.1 ($2) is taken by:"
        sed 's/^/    /' <<<"$holders"
        echo "Stop that process or wait for it to end (another demo, test or benchmark run?)${3:+, or $3}."
    } >&2
    exit 1
}
