# Sourced by run.sh and test.sh: installs the Debian packages named in
# arguments that are missing, when running as root; otherwise prints the
# command that would do it and stops.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building Ferrit needs on Debian 12.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev fonts-dejavu-core)

# What the tests need besides: the format check; an X server, its
# authority tool and a real mouse for the drag between two programs; the
# validators of the desktop entry and the AppStream metainfo; groff for
# the manual pages.
TEST_PACKAGES=(clang-format xvfb xauth xdotool desktop-file-utils appstream groff-base)
