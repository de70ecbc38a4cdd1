#!/usr/bin/env bash
# Builds Ferrit (release) and starts it with the given arguments.
# Installs what is missing first (apt-get, when run as root).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

# The build's progress goes to standard error: standard output is Ferrit's
# (`./run.sh --version`).
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERRIT_TESTS=OFF >/dev/null
cmake --build build-release >&2

# --help or --version before any "--" only prints, with or without a
# display; every other run opens the window. (Ferrit reads its command line
# by the same rule, in fields/StartupCommandLine.cpp.)
only_prints() {
    local word
    for word in "$@"; do
        case $word in
            --) return 1 ;;
            --help | --version) return 0 ;;
        esac
    done
    return 1
}
if ! only_prints "$@" &&
    [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    # As the hint for missing packages: sudo where root is not running it.
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo='sudo '
    again=./run.sh
    [ $# -eq 0 ] || again+=" $*"
    echo "No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "To run it on a virtual display:" >&2
    echo "  ${sudo}apt-get update && ${sudo}apt-get install -y xvfb xauth && xvfb-run -a $again" >&2
    exit 1
fi
exec build-release/app/ferrit "$@"
