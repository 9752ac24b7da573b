# Builds the Windows dependencies once into "$CACHE" (sourced by scripts/windows):
# OpenSSL (shared), qtbase 5.15 (shared, linked to that OpenSSL), libsodium (static)
# and 7-Zip's console pair, all cross-compiled with MinGW-w64 (posix threads) from
# Debian's source packages. Each step leaves a stamp; a finished step is redone only
# when the archive offers another version of its source package (a security fix),
# and "$CACHE/versions.txt" names the versions built in, for dist/.

WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64
    dpkg-dev autoconf automake libtool make perl python3
    cmake ninja-build qttools5-dev qttools5-dev-tools qttranslations5-l10n
    nginx-light openssl minisign p7zip-full
    xvfb xdotool x11-utils imagemagick xauth fonts-dejavu-core xfonts-base iproute2
    osslsigncode openbox fonts-dejavu-core
    build-essential qtbase5-dev qtbase5-dev-tools libsodium-dev libssl-dev
)
SOURCE_PACKAGES=(qtbase-opensource-src 7zip libsodium openssl)
HOST=x86_64-w64-mingw32
# apt_get: apt-get as root, waiting for another install.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/packages.sh"

log_step() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*"; }

install_windows_packages() {
    local missing=() p
    for p in "${WINDOWS_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log_step "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
}

# MinGW's unsuffixed compiler names follow the system's alternatives, which may pick
# the win32-thread variant; the cache gets its own names for the posix variant.
setup_toolchain_names() {
    local bin="$CACHE/toolchain/bin" t
    mkdir -p "$bin"
    for t in gcc g++ c++ cpp; do
        [ -e "/usr/bin/$HOST-$t-posix" ] && ln -sfn "/usr/bin/$HOST-$t-posix" "$bin/$HOST-$t"
    done
    [ -e "$bin/$HOST-c++" ] || ln -sfn "/usr/bin/$HOST-g++-posix" "$bin/$HOST-c++"
    export PATH="$bin:$PATH"
}

# A deb-src twin of every enabled apt source, used through a private state directory
# so that the system's apt configuration and lists stay as they are.
apt_private() {
    local apt="$CACHE/apt"
    apt-get -o Dir::Etc::sourcelist="$apt/sources.list" \
            -o Dir::Etc::sourceparts="$apt/sources.list.d" \
            -o Dir::State::Lists="$apt/lists" \
            -o Dir::Cache="$apt/cache" \
            -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=600 "$@"
}

apt_cache_private() {
    local apt="$CACHE/apt"
    apt-cache -o Dir::Etc::sourcelist="$apt/sources.list" \
              -o Dir::Etc::sourceparts="$apt/sources.list.d" \
              -o Dir::State::Lists="$apt/lists" \
              -o Dir::Cache="$apt/cache" "$@"
}

# The newest version first; an archive whose newest files are not (yet) all there
# falls back to the next version it lists. Downloads into the current directory.
fetch_source_package() {
    local pkg=$1 v
    log_step "Downloading source package $pkg"
    apt_private -qq source --download-only "$pkg" && return 0
    for v in $(apt_cache_private showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V -r | tail -n +2); do
        log_step "Trying $pkg $v"
        apt_private -qq source --download-only "$pkg=$v" && return 0
    done
    echo "Could not download the source package $pkg" >&2
    return 1
}

# The version of a source package's .dsc in directory $2 (the cache's sources by default).
source_version() {
    local dsc
    for dsc in "${2:-$CACHE/src}/$1"_*.dsc; do
        [ -e "$dsc" ] && sed -n 's/^Version: //p' "$dsc"
        return 0
    done
}

upstream_major() { local v=${1#*:}; echo "${v%%.*}"; }

# The steps built from a source package; Qt links OpenSSL, so another major
# OpenSSL (another DLL name) rebuilds it too.
stale_stamps() {
    case $1 in
        qtbase-opensource-src) echo qt qt-configured ;;
        openssl)
            echo openssl
            [ "$(upstream_major "$2")" = "$(upstream_major "$3")" ] || echo qt qt-configured ;;
        libsodium) echo sodium ;;
        7zip) echo 7zip ;;
    esac
}

# A deb-src twin of every enabled apt source, read through a private state directory
# so that the system's apt configuration and lists stay as they are.
write_private_sources() {
    local apt="$CACHE/apt" f
    rm -rf "$apt"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt/sources.list"
    else
        : > "$apt/sources.list"
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done
}

# Brings one source package to the version the archive offers now; a version
# other than the cached one replaces it and clears the stamps of what it built.
refresh_source() {
    local pkg=$1 have offered got new="$CACHE/src-new" dsc stamp
    have=$(source_version "$pkg")
    offered=$(apt_cache_private showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V -r | head -n 1)
    if [ -n "$have" ] && [ "$have" = "$offered" ] && [ -d "$CACHE/src/$pkg" ]; then
        return 0
    fi
    rm -rf "$new"
    mkdir -p "$new"
    (cd "$new" && fetch_source_package "$pkg")
    got=$(source_version "$pkg" "$new")
    if [ -n "$have" ] && [ "$got" = "$have" ] && [ -d "$CACHE/src/$pkg" ]; then
        rm -rf "$new"
        return 0
    fi
    [ -z "$have" ] || log_step "$pkg: the cache holds $have, the archive $got: rebuilding what it feeds"
    for dsc in "$new"/*.dsc; do
        (cd "$new" && dpkg-source --no-check -x "$(basename "$dsc")" "$pkg" > /dev/null)
    done
    rm -rf "$CACHE/src/$pkg" "$CACHE/src/${pkg}"_*
    mv "$new"/* "$CACHE/src/"
    rm -rf "$new"
    for stamp in $(stale_stamps "$pkg" "$have" "$got"); do
        rm -f "$CACHE/stamps/$stamp"
    done
}

# Every run asks the archive, so a fixed version is never left in a cache; without
# the archive the cached sources are built as they are, saying so.
fetch_sources() {
    local pkg
    mkdir -p "$CACHE/src" "$CACHE/stamps"
    write_private_sources
    log_step "Fetching source package lists (private apt state in $CACHE/apt)"
    if ! apt_private update -qq; then
        for pkg in "${SOURCE_PACKAGES[@]}"; do
            [ -n "$(source_version "$pkg")" ] || { echo "No package archive to fetch $pkg from" >&2; return 1; }
        done
        log_step "The package archive cannot be reached: building from the cached sources, not checked for new versions"
        return 0
    fi
    for pkg in "${SOURCE_PACKAGES[@]}"; do
        refresh_source "$pkg"
    done
}

# What dist/ ships, named with the source versions it was built from.
write_versions() {
    {
        echo "Built into this Windows program, each cross-compiled from Debian's source package:"
        printf '%-12s %s\n' "Qt (qtbase)" "$(source_version qtbase-opensource-src)" \
            OpenSSL "$(source_version openssl)" libsodium "$(source_version libsodium)" \
            7-Zip "$(source_version 7zip)"
    } > "$CACHE/versions.txt"
}

build_openssl() {
    [ -e "$CACHE/stamps/openssl" ] && return 0
    log_step "Building OpenSSL for Windows (log: $CACHE/logs/openssl.log)"
    local b="$CACHE/build/openssl"
    rm -rf "$b" "$CACHE/openssl"
    cp -a "$CACHE/src/openssl" "$b"
    (cd "$b" &&
        ./Configure mingw64 shared no-tests \
            --cross-compile-prefix="$HOST-" --prefix="$CACHE/openssl" --libdir=lib &&
        make -j"$JOBS" build_sw &&
        make install_sw) > "$CACHE/logs/openssl.log" 2>&1
    touch "$CACHE/stamps/openssl"
}

build_sodium() {
    [ -e "$CACHE/stamps/sodium" ] && return 0
    log_step "Building libsodium (static) for Windows (log: $CACHE/logs/sodium.log)"
    local b="$CACHE/build/libsodium"
    rm -rf "$b" "$CACHE/sodium"
    cp -a "$CACHE/src/libsodium" "$b"
    (cd "$b" &&
        ./autogen.sh -s &&
        ./configure --host="$HOST" --prefix="$CACHE/sodium" --disable-shared --enable-static &&
        make -j"$JOBS" &&
        make install) > "$CACHE/logs/sodium.log" 2>&1
    touch "$CACHE/stamps/sodium"
}

build_7zip() {
    [ -e "$CACHE/stamps/7zip" ] && return 0
    log_step "Building 7-Zip's 7z.exe and 7z.dll for Windows (log: $CACHE/logs/7zip.log)"
    local b="$CACHE/build/7zip" d
    rm -rf "$b" "$CACHE/7zip"
    cp -a "$CACHE/src/7zip" "$b"
    mkdir -p "$CACHE/7zip"
    for d in CPP/7zip/UI/Console CPP/7zip/Bundles/Format7zF; do
        (cd "$b/$d" &&
            make -j"$JOBS" -f makefile.gcc IS_MINGW=1 DISABLE_RAR=1 \
                CC="$HOST-gcc" CXX="$HOST-g++" RC="$HOST-windres") >> "$CACHE/logs/7zip.log" 2>&1
    done
    find "$b/CPP/7zip/UI/Console" -name 7z.exe -exec cp {} "$CACHE/7zip/7z.exe" \;
    find "$b/CPP/7zip/Bundles/Format7zF" -name 7z.dll -exec cp {} "$CACHE/7zip/7z.dll" \;
    [ -s "$CACHE/7zip/7z.exe" ] && [ -s "$CACHE/7zip/7z.dll" ]
    touch "$CACHE/stamps/7zip"
}

# The build tree itself is the Qt used (prefix = build directory): "make install"
# would rebuild the whole tree on one core. No wintab headers in Debian's tree, so
# no tablet events; Windows draws text with its own font engine, and the dialogs
# show no JPEG or GIF, so those bundled libraries are left out to save build time.
build_qt() {
    [ -e "$CACHE/stamps/qt" ] && return 0
    log_step "Building qtbase for Windows, the long step (log: $CACHE/logs/qt.log)"
    local b="$CACHE/qt"
    [ -e "$CACHE/stamps/qt-configured" ] || {
        rm -rf "$b"
        mkdir -p "$b"
        (cd "$b" &&
            "$CACHE/src/qtbase-opensource-src/configure" -prefix "$b" \
                -opensource -confirm-license \
                -xplatform win32-g++ -device-option CROSS_COMPILE="$HOST-" \
                -release -shared -nomake examples -nomake tests \
                -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-printer -no-feature-tabletevent \
                -no-freetype -no-libjpeg -no-gif \
                -openssl-linked OPENSSL_INCDIR="$CACHE/openssl/include" OPENSSL_LIBDIR="$CACHE/openssl/lib" \
                OPENSSL_LIBS="-lssl -lcrypto") > "$CACHE/logs/qt.log" 2>&1
        # Qt's own code at -O1 instead of -O2/-O3: about half the compile time on a
        # shared two-core machine, and a dialog-driven program does not miss the rest.
        cat >> "$b/mkspecs/qmodule.pri" <<'PRI'
QMAKE_CFLAGS_RELEASE -= -O2
QMAKE_CFLAGS_RELEASE += -O1
QMAKE_CXXFLAGS_RELEASE -= -O2
QMAKE_CXXFLAGS_RELEASE += -O1
QMAKE_CFLAGS_OPTIMIZE = -O1
QMAKE_CFLAGS_OPTIMIZE_FULL = -O1
PRI
        touch "$CACHE/stamps/qt-configured"
    }
    # Only what the program loads: Core, Gui, Widgets, Network, WinMain and the
    # plugins (with the tools they need); not Test, Xml, Concurrent, PrintSupport.
    mkdir -p "$b/src"
    # A build killed while the compiler wrote leaves empty objects newer than
    # their sources, which make would link as they are.
    find "$b/src" -name '*.o' -size 0 -delete
    (cd "$b/src" &&
        { [ -e Makefile ] || "$b/bin/qmake" -o Makefile "$CACHE/src/qtbase-opensource-src/src/src.pro"; } &&
        make -j"$JOBS" sub-plugins-make_first sub-winmain-make_first) >> "$CACHE/logs/qt.log" 2>&1
    touch "$CACHE/stamps/qt"
}

build_windows_deps() {
    mkdir -p "$CACHE/logs" "$CACHE/stamps" "$CACHE/build"
    setup_toolchain_names
    fetch_sources
    build_openssl
    build_qt
    build_sodium
    build_7zip
    write_versions
    log_step "Built in: $(tail -n +2 "$CACHE/versions.txt" | tr -s ' ' ' ' | paste -sd ';' | sed 's/;/; /g')"
}
