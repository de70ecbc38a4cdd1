#!/usr/bin/env bash
# On X11 the desktop pairs a window with its desktop entry by the window's
# class hint (WM_CLASS), which Qt takes from the program's name, not from the
# entry's: the entry names that class in StartupWMClass. Runs the real ferrit
# on an X server of this script's own and compares the two.
#
#   check-x11-class.sh FERRIT DESKTOP_ENTRY
set -euo pipefail
ferrit=$1
entry=$2
tree=$(mktemp -d)
server=
program=
cleanup() {
    for pid in $program $server; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tree"
}
trap cleanup EXIT

source "$(dirname "$0")/own-xvfb.sh"
start_own_xvfb "$tree" check-x11-class

env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb "$ferrit" "$tree" >/dev/null 2>&1 &
program=$!
window=
for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n1) &&
        [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || {
    echo "check-x11-class: ferrit showed no window" >&2
    exit 1
}
# WM_CLASS(STRING) = "instance", "class"
class=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
if [ -z "$class" ] || [ "$class" != "$wanted" ]; then
    echo "check-x11-class: the window's class is '$class', $(basename "$entry") names '$wanted'" >&2
    exit 1
fi
echo "the window's class $class is the entry's StartupWMClass"
