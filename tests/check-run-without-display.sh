#!/usr/bin/env bash
# ./run.sh in a terminal with no display: a run that only prints (--help,
# --version) prints, builds or not, and a run that would open the window
# says that there is no display, or, where one is named that cannot be
# opened, says so in one line after the build's (none of the toolkit's,
# unless QT_DEBUG_PLUGINS asks for them). run.sh builds its release first,
# as a user's run does.
#
#   check-run-without-display.sh SOURCE_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/report-outcome.sh"
source_dir=$1
version=$2
runtime=$(mktemp -d)
chmod 0700 "$runtime"
out=$runtime/out
err=$runtime/err
trap 'rm -rf "$runtime"' EXIT

# A display number no server listens on (see check-ferrit-without-display.sh).
stale=:9999
[ ! -e /tmp/.X11-unix/X9999 ] || {
    echo "check-run-without-display: an X server runs on $stale" >&2
    exit 1
}
# What the build says when the first runs have built it.
built='ninja: no work to do.'
# What run.sh says where no display is named, before the command to run
# again on a virtual one.
nothing='No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set).\nTo run it on a virtual display:\n  '
if [ "$(id -u)" -eq 0 ]; then
    nothing+='apt-get update && apt-get install -y xvfb xauth && xvfb-run -a ./run.sh'
else
    nothing+='sudo apt-get update && sudo apt-get install -y xvfb xauth && xvfb-run -a ./run.sh'
fi

status=0
# ENVIRONMENT (NAME=VALUE words, or -), ARGUMENTS (one word each,
# blank-separated), exit status, standard output (a pattern), standard error
# (a pattern, \n a line's end).
while IFS='|' read -r environment arguments want_status want_out want_err; do
    [ "$environment" = - ] && environment=
    want_err=${want_err//\\n/$'\n'}
    read -r -a settings <<<"$environment"
    read -r -a words <<<"$arguments"
    got_status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
        XDG_RUNTIME_DIR="$runtime" "${settings[@]}" "$source_dir/run.sh" "${words[@]}" >"$out" 2>"$err" </dev/null || got_status=$?
    # shellcheck disable=SC2053 # the expectations are patterns
    if [ "$got_status" != "$want_status" ] || [[ "$(cat "$out")" != $want_out ]] ||
        [[ "$(cat "$err")" != $want_err ]]; then
        report_outcome "check-run-without-display: $environment ./run.sh $arguments: exit status $got_status" "$out" "$err"
        status=1
    fi
done <<TABLE
-|--help|0|Usage: ferrit *ferrit-find (see its --help).|*
-|--version|0|ferrit $version|*
-|/tmp --version|0|ferrit $version|*
-|-platform offscreen --help|0|Usage: ferrit *|*
-|-- --help|1||*$nothing -- --help
-|/tmp|1||$built\n$nothing /tmp
-||1||$built\n$nothing
DISPLAY=$stale|/tmp|1||$built\nFerrit cannot open the display DISPLAY=$stale.
DISPLAY=garbage|/tmp|1||$built\nFerrit cannot open the display DISPLAY=garbage.
QT_QPA_PLATFORM=xcb|/tmp|1||$built\nFerrit cannot open a display with the platform xcb.
WAYLAND_DISPLAY=no-such-compositor|/tmp|1||$built\nFerrit cannot open the display WAYLAND_DISPLAY=no-such-compositor.
DISPLAY=$stale QT_DEBUG_PLUGINS=1|/tmp|1||$built\n*qt.qpa.xcb: could not connect to display $stale\n*\nFerrit cannot open the display DISPLAY=$stale.
TABLE
[ $status -eq 0 ] && echo "run.sh prints without a display and says when a window needs one"
exit $status
