#!/usr/bin/env bash
# Ferrit as a native Wayland client, on a headless Weston of this script's
# own (its own runtime directory and socket name, so that it never meets a
# desktop's compositor or another test's): ferrit shows its window under the
# app id of its desktop entry, and tst_wayland searches, opens a found file
# and the About box, closes them and ends. Any message on standard error
# fails the check: Wayland refuses some requests (placing a window), and the
# program must take that silently.
#
#   check-wayland.sh FERRIT TST_WAYLAND
set -euo pipefail
ferrit=$1
scenario=$2
app_id=io.github.ferrit.Ferrit

runtime=$(mktemp -d)
chmod 0700 "$runtime"
tree=$(mktemp -d)
socket=ferrit-check-$$
weston=
program=
cleanup() {
    for pid in $program $weston; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$runtime" "$tree"
}
trap cleanup EXIT

status=0
fail() {
    echo "check-wayland: $*" >&2
    status=1
}
# What a program wrote to standard error, less libwayland's trace
# (WAYLAND_DEBUG), whose every line starts with a time stamp in brackets.
messages() { grep -v '^\[ *[0-9]*\.[0-9]*\] ' "$1" || true; }

command -v weston >/dev/null || {
    echo "check-wayland: weston is not installed (apt-get install weston qt6-wayland)" >&2
    exit 1
}
env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$runtime" \
    weston --backend=headless-backend.so --socket="$socket" --no-config --idle-time=0 \
    --width=1280 --height=1024 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston=$!
for _ in $(seq 300); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "check-wayland: Weston did not start:" >&2
    cat "$runtime/weston.log" >&2 || true
    exit 1
fi

# Only the Wayland platform: with DISPLAY unset there is no X11 to fall back to.
on_weston=(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
    QT_QPA_PLATFORM=wayland)

# The real program, until its window has shown its first picture. The
# compositor offers no way to close it, so it is ended by a signal.
printf 'needle\n' >"$tree/a.txt"
"${on_weston[@]}" WAYLAND_DEBUG=client "$ferrit" "$tree" needle >/dev/null 2>"$runtime/ferrit.err" &
program=$!
for _ in $(seq 300); do
    grep -q 'xdg_toplevel@[0-9]*\.set_app_id' "$runtime/ferrit.err" &&
        grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$runtime/ferrit.err" && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
sleep 0.5
kill "$program" 2>/dev/null || fail "ferrit ended by itself: $(messages "$runtime/ferrit.err")"
wait "$program" 2>/dev/null || true
program=
ids=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)")$/\1/p' "$runtime/ferrit.err" | sort -u)
[ "$ids" = "$app_id" ] || fail "ferrit's app id is '$ids', not '$app_id'"
grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$runtime/ferrit.err" ||
    fail "ferrit showed no window"
[ -z "$(messages "$runtime/ferrit.err")" ] ||
    fail "ferrit wrote to standard error:"$'\n'"$(messages "$runtime/ferrit.err")"

# The window test, which closes every window itself and must end cleanly.
# Under AddressSanitizer the slow unwinder reaches the frames of Mesa's EGL,
# whose allocations at exit tests/lsan.supp names; its report of the
# suppressions used would be a message too.
scenario_status=0
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" \
    LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0" \
    "${on_weston[@]}" "$scenario" >"$runtime/scenario.out" 2>"$runtime/scenario.err" ||
    scenario_status=$?
[ $scenario_status -eq 0 ] ||
    fail "$(basename "$scenario") failed ($scenario_status):"$'\n'"$(cat "$runtime/scenario.out")"
[ ! -s "$runtime/scenario.err" ] ||
    fail "$(basename "$scenario") wrote to standard error:"$'\n'"$(cat "$runtime/scenario.err")"

[ $status -eq 0 ] && echo "a native Wayland client, app id $app_id, no message"
exit $status
