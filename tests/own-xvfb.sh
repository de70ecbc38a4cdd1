# Sourced by the scripts that run a program on an X server of their own:
# start_own_xvfb FOLDER NAME starts one (it writes its display number to
# FOLDER/display once it accepts clients) and sets `server` to its process
# and `display` to its name; it ends the script, saying so under NAME, when
# the server does not start. The caller's cleanup ends `server`.
start_own_xvfb() {
    local folder=$1 name=$2
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
    server=$!
    for _ in $(seq 300); do
        [ -n "$(cat "$folder/display")" ] && break
        sleep 0.1
    done
    display=:$(tr -d '\n' <"$folder/display")
    [ "$display" != : ] || {
        echo "$name: Xvfb did not start" >&2
        exit 1
    }
}
