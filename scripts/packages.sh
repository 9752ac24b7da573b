# Debian packages the build, the tests, the demo and the benchmarks need.
# Sourced by the scripts; installs whatever is missing.
UPDATER_PACKAGES=(
    build-essential cmake ninja-build
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qttranslations5-l10n
    p7zip-full
    nginx-light openssl squid varnish
    xvfb xdotool x11-utils imagemagick
    python3 python3-dbusmock dbus-daemon libglib2.0-bin
    minisign libsodium-dev libssl-dev clang libclang-rt-dev clang-format
    fonts-dejavu-core fonts-noto-core fonts-noto-cjk xfonts-base xauth
    at-spi2-core python3-pyatspi dbus-daemon xclip
    curl time iproute2 faketime rsync
)

# The package manager's locks: dpkg's, and the package lists' (apt-get update).
PACKAGE_MANAGER_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)

# Whether a process holds one of them. They are fcntl locks, which /proc/locks
# lists for every user by device and inode (fuser sees only one's own processes).
package_manager_busy() {
    local lock major minor inode
    for lock in "${PACKAGE_MANAGER_LOCKS[@]}"; do
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$lock" 2>/dev/null) || continue
        grep -q " $(printf '%02x:%02x:%s' "$major" "$minor" "$inode") " /proc/locks && return 0
    done
    return 1
}

# apt-get as root, waiting up to 10 minutes for another install instead of
# failing at once: dpkg's locks wait by DPkg::Lock::Timeout, but apt-get update
# gives up on the lists' lock at once, so it is tried again while that is held.
apt_get() {
    local sudo="" waited=0 status
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    while true; do
        while package_manager_busy && ((waited < 600)); do
            ((waited)) || echo "Waiting for the package manager (another install is running)…"
            sleep 1
            ((waited += 1))
        done
        status=0
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" || status=$?
        if ((status == 0 || waited >= 600)) || ! package_manager_busy; then
            return "$status"
        fi
    done
}

install_missing_packages() {
    local missing=()
    local p
    for p in "${UPDATER_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        apt_get update -qq
        apt_get install -y -qq "${missing[@]}"
    fi
}
