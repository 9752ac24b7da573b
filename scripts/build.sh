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
