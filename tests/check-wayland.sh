#!/usr/bin/env bash
# Ferrit as a native Wayland client, on a Weston of this script's own (its
# own runtime directory and socket name, so that it never meets a desktop's
# compositor or another test's): ferrit shows its window under the app id of
# its desktop entry and survives being maximized by its title bar and by
# Weston's key, and tst_wayland searches, opens a found file and the About
# box, has the fixed-size windows maximized with the real pointer and keys,
# drags a found file onto weston-terminal, closes them and ends. Any message
# on standard error fails the check:
# Wayland refuses some requests (placing a window), and the program must take
# that silently.
#
# Weston runs on its x11 backend in an Xvfb of the script's own: unlike the
# headless backend it has a seat, so that text fields take the keyboard's
# focus as on a desktop, and xdotool moves its pointer.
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
xvfb=
weston=
program=
cleanup() {
    for pid in $program $weston $xvfb; do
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

for tool in weston Xvfb xdotool; do
    command -v $tool >/dev/null || {
        echo "check-wayland: $tool is missing (apt-get install weston qt6-wayland xvfb xdotool)" >&2
        exit 1
    }
done
# The server writes its display number, once it is ready, to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 3>"$runtime/display" &
xvfb=$!
for _ in $(seq 300); do
    [ -s "$runtime/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$runtime/display" ] || {
    echo "check-wayland: Xvfb did not start" >&2
    exit 1
}
x11_display=:$(head -n 1 "$runtime/display")
# One output filling the X screen, at its origin: a point on the X display is
# the same point on the output.
env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XAUTHORITY DISPLAY="$x11_display" \
    XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman \
    --width=1024 --height=768 --socket="$socket" --no-config --idle-time=0 \
    --log="$runtime/weston.log" >/dev/null 2>&1 &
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

pointer() { env -u XAUTHORITY DISPLAY="$x11_display" xdotool "$@"; }
# The last size the client's trace (WAYLAND_DEBUG) gave its window, "W H".
window_geometry() {
    sed -n 's/.*xdg_surface@[0-9]*\.set_window_geometry(0, 0, \([0-9]*\), \([0-9]*\))$/\1 \2/p' "$1" |
        tail -n 1
}
# Where the pointer last was on the client's first window, "X Y", from its
# trace; nothing while it is on another surface (a tooltip) or on none.
pointer_on_window() {
    awk '
        { sub(/^\[[^]]*\] *(-> )?/, ""); n = split($0, f, /[(), ]+/) }
        !window && f[1] ~ /\.get_xdg_surface$/ { window = f[5] }
        f[1] ~ /^wl_pointer@[0-9]+\.enter$/ { focus = f[3]; x = f[4]; y = f[5] }
        f[1] ~ /^wl_pointer@[0-9]+\.leave$/ { focus = "" }
        f[1] ~ /^wl_pointer@[0-9]+\.motion$/ { x = f[3]; y = f[4] }
        END { if (focus != "" && focus == window) print int(x), int(y) }' "$1"
}

# Finds the first window of the client that writes its trace to TRACE, and
# sets window_left and window_top to its corner on the output. Wayland gives
# no client's place: the pointer steps over the output until the trace shows
# it on the window, and the window's corner is the pointer's place less where
# the window saw it (after a second step, so that no earlier report counts,
# and checked at a third point).
window_left='' window_top=''
find_window() {
    local trace=$1 wait x y before seen again sx sy
    # Once more with longer waits, should Weston be slow to pass motions on.
    for wait in 0.1 0.4; do
        for y in $(seq 50 90 760); do
            for x in $(seq 20 90 1020); do
                before=$(pointer_on_window "$trace")
                pointer mousemove "$x" "$y" && sleep $wait
                seen=$(pointer_on_window "$trace")
                if [ -z "$seen" ] || [ "$seen" = "$before" ]; then continue; fi
                pointer mousemove $((x + 3)) $((y + 3)) && sleep $wait
                again=$(pointer_on_window "$trace")
                read -r sx sy <<<"$seen"
                [ "$again" = "$((sx + 3)) $((sy + 3))" ] || continue
                # And the corner found must hold for another point.
                pointer mousemove $((x - sx + 40)) $((y - sy + 50)) && sleep $wait
                [ "$(pointer_on_window "$trace")" = "40 50" ] || continue
                window_left=$((x - sx)) window_top=$((y - sy))
                return
            done
        done
    done
    fail "the pointer never came over ferrit's window"
}
# The pointer goes on over the window found, as a hand does, and the title
# bar and the controls beneath it draw new frames: a window at odds with its
# configured size has its connection ended then.
wander_over_window() {
    local x
    for x in 60 160 260 360; do
        pointer mousemove $((window_left + x)) $((window_top + 15)) \
            mousemove $((window_left + x)) $((window_top + 120))
        sleep 0.1
    done
}
# Clicks the maximize button of that window. Qt 6.4's title bar: a frame of 3
# pixels, a top margin of 30 with 18-pixel buttons 5 apart at its right,
# maximize the second.
maximize_by_title_bar() {
    local trace=$1 width
    read -r width _ <<<"$(window_geometry "$trace")"
    pointer mousemove $((window_left + width - 3 - 32 - 2)) $((window_top + 13))
    pointer mousemove $((window_left + width - 3 - 32)) $((window_top + 15))
    sleep 0.1
    pointer click 1
    sleep 0.5
    wander_over_window
}
# How many configures of the client's window had a size of the compositor's:
# maximized ones here.
sized_configures() { grep -c 'xdg_toplevel@[0-9]*\.configure([1-9]' "$1" || true; }
# The size of the last configure of the client's window: "0 0" (its own
# choice), or the size the compositor holds it to.
configured_size() {
    sed -n 's/.*xdg_toplevel@[0-9]*\.configure(\([0-9]*\), \([0-9]*\), array.*/\1 \2/p' "$1" |
        tail -n 1
}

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
# Its title bar's maximize button, which the window must survive at its size.
first_geometry=$(window_geometry "$runtime/ferrit.err")
find_window "$runtime/ferrit.err"
if [ -n "$window_left" ]; then
    maximize_by_title_bar "$runtime/ferrit.err"
    sleep 1
    grep -q 'xdg_toplevel@[0-9]*\.set_maximized()' "$runtime/ferrit.err" ||
        fail "the maximize button of ferrit's title bar was not hit"
    [ "$(configured_size "$runtime/ferrit.err")" = "0 0" ] ||
        fail "ferrit's window was left maximized, at $(configured_size "$runtime/ferrit.err")"
    [ "$(window_geometry "$runtime/ferrit.err")" = "$first_geometry" ] ||
        fail "ferrit's window is $(window_geometry "$runtime/ferrit.err") after maximize, not $first_geometry"
    # Weston's own maximize key, which ferrit never asks for, on the window
    # with the keyboard's focus; then frames drawn past the 2 seconds once
    # given to a compositor's answer.
    maximized_before=$(sized_configures "$runtime/ferrit.err")
    pointer key super+shift+m
    sleep 0.5
    wander_over_window
    sleep 2
    wander_over_window
    sleep 0.5
    [ "$(sized_configures "$runtime/ferrit.err")" -gt "$maximized_before" ] ||
        fail "Weston's maximize key did not maximize ferrit's window"
    [ "$(configured_size "$runtime/ferrit.err")" = "0 0" ] ||
        fail "ferrit's window was left maximized by the key, at $(configured_size "$runtime/ferrit.err")"
    [ "$(window_geometry "$runtime/ferrit.err")" = "$first_geometry" ] ||
        fail "ferrit's window is $(window_geometry "$runtime/ferrit.err") after the key, not $first_geometry"
fi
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
    WESTON_X11_DISPLAY="$x11_display" \
    "${on_weston[@]}" "$scenario" >"$runtime/scenario.out" 2>"$runtime/scenario.err" ||
    scenario_status=$?
[ $scenario_status -eq 0 ] ||
    fail "$(basename "$scenario") failed ($scenario_status):"$'\n'"$(cat "$runtime/scenario.out")"
[ ! -s "$runtime/scenario.err" ] ||
    fail "$(basename "$scenario") wrote to standard error:"$'\n'"$(cat "$runtime/scenario.err")"

[ $status -eq 0 ] && echo "a native Wayland client, app id $app_id, no message"
exit $status
