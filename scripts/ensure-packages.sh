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

# Installs the build dependencies that debian/control names, when running
# as root, as apt reads them; otherwise prints the command and stops. Run in
# the source tree, after dpkg-dev (PACKAGE_PACKAGES) is in place.
ensure_build_dependencies() {
    dpkg-checkbuilddeps 2>/dev/null && return 0
    if [ "$(id -u)" -ne 0 ]; then
        dpkg-checkbuilddeps >&2 || true
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get build-dep -y ./" >&2
        exit 1
    fi
    echo "Installing the build dependencies of debian/control ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null
}

# What building Ferrit needs on Debian 12.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-svg-dev liburing-dev
    libarchive-dev libdeflate-dev fonts-dejavu-core)

# What building the Debian package needs besides debian/control's build
# dependencies: dpkg-buildpackage and lintian.
PACKAGE_PACKAGES=(dpkg-dev lintian)

# What the tests need besides: the format check; an X server, its
# authority tool, a real mouse and the window properties (xprop) for the
# drag between two programs and the window's class; the validators of the
# desktop entry and the AppStream metainfo; groff for the manual pages; FUSE
# for a file system whose file does not answer; strace to see which files a
# search reads; a Wayland compositor (Weston, nested in Xvfb for its seat
# and moved by xdotool) and Qt's Wayland platform; the package build
# (debhelper, the one build dependency BUILD_PACKAGES lacks); a session bus
# of a test's own (dbus), a program that reads the clipboard (xclip),
# bsdtar for the archives the tests make (libarchive-tools), and
# poppler-utils to read back what was printed to a PDF file.
TEST_PACKAGES=(clang-format xvfb xauth xdotool x11-utils desktop-file-utils appstream groff-base
    fuse3 libfuse3-dev strace weston qt6-wayland "${PACKAGE_PACKAGES[@]}" debhelper dbus xclip
    libarchive-tools poppler-utils)
