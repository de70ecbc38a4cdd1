#!/usr/bin/env bash
# Reads the RUNPATH (or RPATH) of every program under a directory, a build
# tree or an installed prefix: each entry must be absolute or start at
# $ORIGIN. The loader reads an empty or relative entry from the current
# directory, so a library put where the program is started would be loaded.
# With --none, no program may carry one at all: installed programs that
# link no library of their own have no use for it.
#
#   check-runpath.sh [--none] DIR
set -euo pipefail
none=false
if [ "$1" = --none ]; then
    none=true
    shift
fi
dir=$1
status=0
checked=0
while IFS= read -r -d '' program; do
    [ "$(od -An -tx1 -N4 "$program" | tr -d ' ')" = 7f454c46 ] || continue  # ELF only
    checked=$((checked + 1))
    path=$(readelf -d "$program" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
    [ -n "$path" ] || continue
    if $none; then
        echo "check-runpath: ${program#"$dir"/}: RUNPATH '$path'" >&2
        status=1
        continue
    fi
    # Split at ':' keeping empty entries: "a::b:" has four.
    IFS=: read -r -a entries <<<"$path:"
    for entry in "${entries[@]}"; do
        case $entry in
            /* | '$ORIGIN' | '$ORIGIN'/*) ;;
            *)
                echo "check-runpath: ${program#"$dir"/}: entry '$entry' in '$path'" >&2
                status=1
                break
                ;;
        esac
    done
done < <(find "$dir" -name CMakeFiles -prune -o -type f -perm -u+x -print0)

if [ $checked -eq 0 ]; then
    echo "check-runpath: no program under $dir" >&2
    status=1
fi
if [ $status -eq 0 ]; then
    if $none; then
        echo "$checked programs, no RUNPATH"
    else
        echo "$checked programs, no RUNPATH entry relative to the current directory"
    fi
fi
exit $status
