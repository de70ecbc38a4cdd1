#!/usr/bin/env bash
# The installed ferrit, started where it has no display to show its window
# on (over ssh, say): --help and --version print; a run that would open the
# window says why it cannot and exits 1, whether no display is named at all
# or the named one cannot be opened, in one line of its own and none of the
# toolkit's (unless QT_DEBUG_PLUGINS asks for them). It never dies on a
# signal. A start that succeeds still shows what the toolkit said meanwhile.
#
#   check-ferrit-without-display.sh FERRIT VERSION
set -euo pipefail
source "$(dirname "$0")/report-outcome.sh"
ferrit=$1
version=$2
runtime=$(mktemp -d)
chmod 0700 "$runtime"
out=$runtime/out
err=$runtime/err
trap 'rm -rf "$runtime"' EXIT

# A display number no server listens on: no socket in /tmp/.X11-unix and,
# with -nolisten tcp the rule here, no port either.
stale=:9999
[ ! -e /tmp/.X11-unix/X9999 ] || {
    echo "check-ferrit-without-display: an X server runs on $stale" >&2
    exit 1
}

status=0
# ENVIRONMENT (NAME=VALUE words, or -) | ARGUMENTS | exit status |
# standard output (a pattern) | standard error (a pattern, \n a line's end)
while IFS='|' read -r environment arguments want_status want_out want_err; do
    [ "$environment" = - ] && environment=
    want_err=${want_err//\\n/$'\n'}
    read -r -a settings <<<"$environment"
    read -r -a words <<<"$arguments"
    got_status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
        -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$runtime" "${settings[@]}" \
        "$ferrit" "${words[@]}" >"$out" 2>"$err" </dev/null || got_status=$?
    # shellcheck disable=SC2053 # the expectations are patterns
    if [ "$got_status" != "$want_status" ] || [[ "$(cat "$out")" != $want_out ]] ||
        [[ "$(cat "$err")" != $want_err ]] || grep -q 'Reinstalling' "$err"; then
        report_outcome "check-ferrit-without-display: $environment ferrit $arguments: exit status $got_status" "$out" "$err"
        status=1
    fi
done <<TABLE
-|--help|0|Usage: ferrit *|
-|--version|0|ferrit $version|
-|/tmp --version|0|ferrit $version|
-|-platform xcb --help|0|Usage: ferrit *|
-||1||No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set).
-|/tmp needle|1||No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set).
-|-- --help|1||No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set).
DISPLAY=$stale|/tmp|1||Ferrit cannot open the display DISPLAY=$stale.
DISPLAY=$stale QT_QPA_PLATFORM=xcb|/tmp|1||Ferrit cannot open the display DISPLAY=$stale.
DISPLAY=garbage|/tmp|1||Ferrit cannot open the display DISPLAY=garbage.
WAYLAND_DISPLAY=no-such-compositor|/tmp|1||Ferrit cannot open the display WAYLAND_DISPLAY=no-such-compositor.
WAYLAND_DISPLAY=no-such-compositor QT_QPA_PLATFORM=wayland|/tmp|1||Ferrit cannot open the display WAYLAND_DISPLAY=no-such-compositor.
QT_QPA_PLATFORM=xcb|/tmp|1||Ferrit cannot open a display with the platform xcb.
-|-platform xcb /tmp|1||Ferrit cannot open a display with the platform xcb.
DISPLAY=$stale QT_DEBUG_PLUGINS=1|/tmp|1||*qt.qpa.xcb: could not connect to display $stale\n*\nFerrit cannot open the display DISPLAY=$stale.
TABLE

# Where the window starts (offscreen here), what the toolkit said on the way
# (here that XDG_RUNTIME_DIR is not set) still comes; the window is then
# closed by a signal.
env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen \
    "$ferrit" /tmp >"$out" 2>"$err" </dev/null &
window=$!
for _ in $(seq 300); do
    grep -q 'XDG_RUNTIME_DIR not set' "$err" && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
done
if ! kill "$window" 2>/dev/null; then
    report_outcome "check-ferrit-without-display: QT_QPA_PLATFORM=offscreen ferrit /tmp ended by itself" "$out" "$err"
    status=1
elif ! grep -q 'XDG_RUNTIME_DIR not set' "$err"; then
    report_outcome "check-ferrit-without-display: QT_QPA_PLATFORM=offscreen ferrit /tmp kept the toolkit's message" "$out" "$err"
    status=1
fi
wait "$window" 2>/dev/null || true

[ $status -eq 0 ] && echo "ferrit prints without a display and says when its window cannot be shown"
exit $status
