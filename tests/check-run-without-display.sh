#!/usr/bin/env bash
# ./run.sh in a terminal with no display: a run that only prints (--help,
# --version) prints, builds or not, and a run that would open the window
# says that there is no display. run.sh builds its release first, as a
# user's run does.
#
#   check-run-without-display.sh SOURCE_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/report-outcome.sh"
source_dir=$1
version=$2
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

status=0
# ARGUMENTS (one word each, blank-separated), exit status, standard output
# (a pattern), standard error (a pattern).
while IFS='|' read -r arguments want_status want_out want_err; do
    read -r -a words <<<"$arguments"
    got_status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$source_dir/run.sh" "${words[@]}" >"$out" 2>"$err" </dev/null || got_status=$?
    # shellcheck disable=SC2053 # the expectations are patterns
    if [ "$got_status" != "$want_status" ] || [[ "$(cat "$out")" != $want_out ]] ||
        [[ "$(cat "$err")" != $want_err ]]; then
        report_outcome "check-run-without-display: ./run.sh $arguments: exit status $got_status" "$out" "$err"
        status=1
    fi
done <<TABLE
--help|0|Usage: ferrit *ferrit-find (see its --help).|*
--version|0|ferrit $version|*
/tmp --version|0|ferrit $version|*
-platform offscreen --help|0|Usage: ferrit *|*
-- --help|1||*No display to show Ferrit on*xvfb-run -a ./run.sh -- --help
/tmp|1||*No display to show Ferrit on*
|1||*No display to show Ferrit on*
TABLE
[ $status -eq 0 ] && echo "run.sh prints without a display and says when a window needs one"
exit $status
