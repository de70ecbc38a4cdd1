#!/usr/bin/env bash
# Builds the Debian package with package.sh (lintian included) in a
# temporary directory and installs it on this machine as a user would
# (apt-get install ./...): it holds what `cmake --install` puts in place, its
# programs and its metainfo give its version, and removing it leaves none of
# its files behind. It is built for Linux alone (io_uring is Linux's), its
# long description is filled text, and its programs carry no RUNPATH nor
# look in vain for anything in /usr/bin as they start (a library, and, as
# ferrit's window starts, a plugin directory or a qt.conf). Needs root; the
# package is removed again however the check ends.
#
#   check-package.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
skip=77

if [ "$(id -u)" -ne 0 ]; then
    echo "check-package: skipped: installing a package needs root" >&2
    exit $skip
fi
installed_status() { dpkg-query -W -f='${db:Status-Status}' ferrit 2>/dev/null || true; }
not_installed() { case $(installed_status) in '' | not-installed) return 0 ;; *) return 1 ;; esac }
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

tree=$(mktemp -d)
work=$tree/package
ours=false
cleanup() {
    if $ours && ! not_installed; then
        apt_get purge ferrit >/dev/null 2>&1 || dpkg --purge ferrit >/dev/null 2>&1 || true
    fi
    rm -rf "$tree"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

status=0
fail() {
    echo "check-package: $*" >&2
    status=1
}

"$source_dir/package.sh" "$work" >"$tree/package.log" 2>&1 || {
    cat "$tree/package.log" >&2
    echo "check-package: package.sh failed" >&2
    exit 1
}
package=$(echo "$work"/ferrit_*.deb)

# Built for every Linux architecture and for no other system.
for host in "$(dpkg --print-architecture)" arm64 hurd-amd64 kfreebsd-amd64; do
    case $host in *-*) wanted='' ;; *) wanted=ferrit ;; esac
    listed=$(cd "$source_dir" && dpkg-architecture -a "$host" -c dh_listpackages 2>/dev/null)
    [ "$listed" = "$wanted" ] || fail "for $host debian/control builds '$listed', not '$wanted'"
done
architecture=$(dpkg-deb -f "$package" Architecture)
[ "$architecture" = "$(dpkg --print-architecture)" ] ||
    fail "the package is for '$architecture', not $(dpkg --print-architecture)"
# Each paragraph of the long description is filled: no line ends where the
# next line's first word would still have fitted within 72 columns.
dpkg-deb -f "$package" Description | awk '
    NR > 1 && previous != "" && $0 != " ." && length(previous) + 1 + length($1) <= 72 {
        print "check-package: the description breaks early: \"" previous "\" / \"" $0 "\""
        broken = 1
    }
    NR > 1 { previous = ($0 == " .") ? "" : $0 }
    END { exit broken }' >&2 || status=1
# The programs as the package holds them.
dpkg-deb -x "$package" "$tree/unpacked"
"$source_dir/tests/check-runpath.sh" --none "$tree/unpacked/usr/bin" >/dev/null ||
    fail "a program in the package has a RUNPATH"

# One check at a time on this machine (other trees' tests run beside), and
# a Ferrit the machine's owner installed is left alone.
exec 9>/run/lock/ferrit-check-package.lock
flock 9
if ! not_installed; then
    echo "check-package: skipped: a package ferrit is installed on this machine already" >&2
    exit $skip
fi
ours=true

# What `cmake --install` of the package's own build puts under /usr (no
# other build's install is touched), as the package should hold it: the
# manual pages compressed, and the licence and the changelog beside.
DESTDIR="$tree/install" cmake --install "$work"/source/obj-* --prefix /usr >/dev/null
(cd "$tree/install" && find . ! -type d | sed 's/^\.//; s/\.1$/.1.gz/') >"$tree/wanted"
printf '%s\n' /usr/share/doc/ferrit/copyright /usr/share/doc/ferrit/changelog.gz >>"$tree/wanted"
sort -o "$tree/wanted" "$tree/wanted"

apt_get install --no-install-recommends "$package" >"$tree/apt.log" 2>&1 || {
    cat "$tree/apt.log" >&2
    echo "check-package: apt-get install $package failed" >&2
    exit 1
}
# Its paths, less the root ("/.") that dpkg lists first.
dpkg -L ferrit | grep -vx '/\.' >"$tree/listed"
while IFS= read -r path; do
    [ -d "$path" ] || echo "$path"
done <"$tree/listed" | sort >"$tree/files"
diff -u --label 'cmake --install' --label 'dpkg -L ferrit' "$tree/wanted" "$tree/files" >&2 ||
    fail "the package does not hold what cmake --install puts in place"

version=$(dpkg-query -W -f='${Version}' ferrit)
metainfo=/usr/share/metainfo/io.github.ferrit.Ferrit.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo has no release $version"
in_vain() { grep -F '"/usr/bin/' "$1" | grep -m1 ENOENT || true; }
for program in ferrit ferrit-find; do
    printed=$(env -u DISPLAY -u WAYLAND_DISPLAY strace -f -e trace=%file -o "$tree/started" \
        "/usr/bin/$program" --version) || fail "/usr/bin/$program --version failed"
    [ -z "$(in_vain "$tree/started")" ] ||
        fail "/usr/bin/$program looks in vain in /usr/bin at start: $(in_vain "$tree/started")"
    [ "$printed" = "$program $version" ] ||
        fail "/usr/bin/$program --version prints '$printed', the package is $version"
done
if "$source_dir/tests/trace-window-start.sh" /usr/bin/ferrit "$tree/window"; then
    [ -z "$(in_vain "$tree/window")" ] ||
        fail "/usr/bin/ferrit looks in vain in /usr/bin as its window starts: $(in_vain "$tree/window")"
else
    fail "/usr/bin/ferrit showed no window under strace"
fi

apt_get purge ferrit >"$tree/apt.log" 2>&1 || {
    cat "$tree/apt.log" >&2
    fail "apt-get purge ferrit failed"
}
[ "$(installed_status)" = not-installed ] || [ -z "$(installed_status)" ] ||
    fail "ferrit is still '$(installed_status)' after apt-get purge"
while IFS= read -r path; do
    if dpkg -S "$path" >/dev/null 2>&1; then
        # Only a directory it shares with other packages stays theirs.
        [ -d "$path" ] || fail "dpkg -S still finds $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "left behind: $path"
    fi
done <"$tree/listed"

[ $status -eq 0 ] && echo "$(basename "$package"): installed, complete, removed without a trace"
exit $status
