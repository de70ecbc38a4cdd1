#!/usr/bin/env bash
# Installs a build into a temporary prefix, as `cmake --install` does for a
# user, and checks what a desktop needs of it: both programs with their
# manual pages, the desktop entry and its icon at every size, and the
# AppStream metainfo; the entry and the metainfo must pass their validators.
# No installed program may carry a test seam or a RUNPATH, nor look in vain
# for anything under the prefix when it starts (a library beside itself,
# and, when ferrit's window starts, a plugin directory or a qt.conf); each
# manual page names the version its program prints.
#
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
tree=$(mktemp -d)
trap 'rm -rf "$prefix" "$tree"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() {
    echo "check-install: $*" >&2
    status=1
}
installed() { [ -f "$prefix/$1" ] || fail "not installed: $1"; }

for program in ferrit ferrit-find; do
    [ -x "$prefix/bin/$program" ] || fail "not installed: bin/$program"
    page=share/man/man1/$program.1
    installed "$page"
    # groff names every fault of the page; a clean page gives no output.
    [ -f "$prefix/$page" ] && [ -n "$(groff -man -ww -z "$prefix/$page" 2>&1)" ] &&
        fail "$page: $(groff -man -ww -z "$prefix/$page" 2>&1)"
done

# The variable through which the tests make a scan fail does nothing to the
# installed ferrit-find, and no installed program knows its name.
seam=FERRIT_FIND_FAIL_SCAN
printf 'needle\n' >"$tree/a.txt"
if [ -x "$prefix/bin/ferrit-find" ]; then
    exit_status=0
    found=$(env "$seam=a.txt" "$prefix/bin/ferrit-find" "$tree/*" needle 2>/dev/null) ||
        exit_status=$?
    [ $exit_status -eq 0 ] && [ "$found" = "$tree/a.txt" ] ||
        fail "bin/ferrit-find obeys $seam: exit status $exit_status, output '$found'"
fi
for program in "$prefix"/bin/*; do
    grep -qa "$seam" "$program" && fail "${program#"$prefix"/} reads $seam"
done

"$(dirname "$0")/check-runpath.sh" --none "$prefix" >/dev/null || fail "an installed program has a RUNPATH"
# Everything the programs look for under the prefix at start is looked for
# in vain: they link no library of their own, and Qt's plugins and settings
# are where Qt is installed. LeakSanitizer, in a sanitized build, cannot run
# under strace.
in_vain() { grep -F "\"$prefix/" "$1" | grep ENOENT || true; }
for program in ferrit ferrit-find; do
    [ -x "$prefix/bin/$program" ] || continue
    ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=%file -o "$tree/started" \
        env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version >/dev/null 2>&1 ||
        fail "bin/$program --version failed under strace"
    [ -z "$(in_vain "$tree/started")" ] ||
        fail "bin/$program looks in vain $(in_vain "$tree/started" | wc -l) times under $prefix at start:
$(in_vain "$tree/started" | head -5)"
    # The page's header: .TH NAME SECTION DATE "Ferrit VERSION" ...
    version=$("$prefix/bin/$program" --version 2>/dev/null | sed -n "s/^$program //p")
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] && ! head -1 "$page" | grep -qF "\"Ferrit $version\"" &&
        fail "share/man/man1/$program.1 does not name Ferrit $version: $(head -1 "$page")"
done

# Also where QT_PLUGIN_PATH names plugins of the user's, which are looked for.
mkdir "$tree/plugins"
for plugins in '' "$tree/plugins"; do
    [ -x "$prefix/bin/ferrit" ] || break
    setting=${plugins:+QT_PLUGIN_PATH=$plugins}
    if ! "$(dirname "$0")/trace-window-start.sh" "$prefix/bin/ferrit" "$tree/window" \
        ${setting:+"$setting"}; then
        fail "$setting bin/ferrit showed no window under strace"
        continue
    fi
    [ -z "$(in_vain "$tree/window")" ] ||
        fail "$setting bin/ferrit looks in vain $(in_vain "$tree/window" | wc -l) times under $prefix as its window starts:
$(in_vain "$tree/window" | head -5)"
    [ -z "$plugins" ] || grep -qF "\"$plugins/platforms\"" "$tree/window" ||
        fail "$setting bin/ferrit does not look in $plugins/platforms"
done

entry=share/applications/io.github.ferrit.Ferrit.desktop
installed "$entry"
desktop-file-validate "$prefix/$entry" || fail "$entry does not validate"
grep -qx 'Icon=ferrit' "$prefix/$entry" || fail "$entry: no Icon=ferrit"

# Every size the hicolor theme has a directory of applications' icons for,
# as its index.theme lists them where it is installed.
sizes='16 22 24 32 36 48 64 72 96 128 192 256 512'
theme=/usr/share/icons/hicolor/index.theme
if [ -f "$theme" ]; then
    sizes=$(sed -n 's/^Directories=//p' "$theme" | tr ',' '\n' | sed -n 's|^\([0-9]*\)x\1/apps$|\1|p')
fi
for size in $sizes; do
    icon=share/icons/hicolor/${size}x${size}/apps/ferrit.png
    installed "$icon"
    [ -f "$prefix/$icon" ] || continue
    # Width and height, big-endian, from the PNG header.
    read -r width height < <(od -An -tu1 -j16 -N8 "$prefix/$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
                     $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width x $height" = "$size x $size" ] || fail "$icon is $width x $height"
done
installed share/icons/hicolor/scalable/apps/ferrit.svg

metainfo=share/metainfo/io.github.ferrit.Ferrit.metainfo.xml
installed "$metainfo"
appstreamcli validate --no-net "$prefix/$metainfo" >/dev/null ||
    fail "$metainfo does not validate: $(appstreamcli validate --no-net "$prefix/$metainfo")"
grep -q '<project_license>MIT</project_license>' "$prefix/$metainfo" ||
    fail "$metainfo names no MIT licence"
# The installed tree as a whole: the metainfo finds its desktop entry.
appstreamcli validate-tree --no-net "$prefix" >/dev/null ||
    fail "the installed tree does not validate: $(appstreamcli validate-tree --no-net "$prefix")"

[ $status -eq 0 ] && echo "installed and valid: $prefix"
exit $status
