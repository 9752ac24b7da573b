# Debian packages the build, the tests, the demo and the benchmarks need.
# Sourced by the scripts; installs whatever is missing.
UPDATER_PACKAGES=(
    build-essential cmake ninja-build
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qttranslations5-l10n
    p7zip-full
    nginx-light openssl squid varnish
    xvfb xdotool x11-utils imagemagick
    python3
    minisign libsodium-dev libssl-dev clang libclang-rt-dev
    fonts-dejavu-core xfonts-base xauth
    curl time iproute2 faketime
)

install_missing_packages() {
    local missing=()
    local p
    for p in "${UPDATER_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        # Another script's install may hold the package manager's lock: wait for it.
        $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
    fi
}
