#!/usr/bin/env bash
# Starts PROGRAM (ferrit) on an X server of this script's own under strace,
# which writes the file system calls of the program and its threads to
# TRACE, and ends it with a signal once its window shows. Fails when no
# window shows. NAME=VALUE words are set in the program's environment.
#
#   trace-window-start.sh PROGRAM TRACE [NAME=VALUE...]
set -euo pipefail
program=$1
trace=$2
shift 2
tree=$(mktemp -d)
server=
tracer=
# The program is the first process of the trace; strace leaves it running
# when it is ended itself.
traced() { [ -s "$trace" ] && head -n1 "$trace" | cut -d' ' -f1; }
cleanup() {
    local pid
    pid=$(traced || true)
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    for pid in $tracer $server; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tree"
}
trap cleanup EXIT

source "$(dirname "$0")/own-xvfb.sh"
start_own_xvfb "$tree" trace-window-start

# LeakSanitizer, in a sanitized build, cannot run under strace. A session
# bus that is not there: without an address libdbus would try to start
# dbus-launch, from /usr/bin first, installed or not.
rm -f "$trace"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$tree/no-bus" "$@" \
    strace -f -e trace=%file -o "$trace" "$program" "$tree" >/dev/null 2>&1 &
tracer=$!
window=
for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Ferrit/2$' 2>/dev/null | head -n1) &&
        [ -n "$window" ] && break
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || {
    echo "trace-window-start: $program showed no window" >&2
    exit 1
}
kill "$(traced)"
wait "$tracer" || true
tracer=
