#!/usr/bin/env bash
# The programs a user runs carry no test seam: FileReader's fault hook, the
# walk's entering hook and the ring's older kernels' open are compiled into
# the tests and the tests' own programs alone. A program of the
# tests' must show it, so that a symbol table that cannot be read passes
# nothing.
#
#   check-test-seams.sh SEAMS_PROGRAM PROGRAM...
set -euo pipefail
seams='FileReader::(setFaultHook|checkFault)|ThreadedWalk::setEnteringHook|FileRing::ignoreRegularOnlyOpen'
status=0
if ! grep -Eq "$seams" <<<"$(nm -C "$1")"; then
    echo "check-test-seams: ${1##*/} shows no seam: the check cannot see one" >&2
    status=1
fi
shift
for program in "$@"; do
    if grep -E "$seams" <<<"$(nm -C "$program")" >&2; then
        echo "check-test-seams: ${program##*/} carries a test seam" >&2
        status=1
    fi
done
exit $status
