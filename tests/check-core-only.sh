#!/usr/bin/env bash
# ferrit-find is the engine from a terminal: it must start where no display
# and no toolkit beyond Qt Core is installed. Fails when the program needs
# another Qt library, as it would once a widget crept into the engine or the
# typed fields' rooms; or libarchive or libdeflate, which are loaded when a
# search in archives first needs them, not at every start.
#
#   check-core-only.sh PROGRAM
set -euo pipefail
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(libQt6[^]]*\|libarchive[^]]*\|libdeflate[^]]*\)\]$/\1/p')
status=0
for library in $needed; do
    case $library in
        libQt6Core.so*) ;;
        *)
            echo "check-core-only: $(basename "$program") needs $library" >&2
            status=1
            ;;
    esac
done
exit $status
