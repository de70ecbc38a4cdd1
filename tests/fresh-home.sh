#!/usr/bin/env bash
# Makes the home folder the tests run with afresh, with the XDG folders in
# their usual places and nothing in them.
#
#   fresh-home.sh DIR
set -euo pipefail
home=${1:?}
rm -rf -- "$home"
mkdir -p -- "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state"
