#!/usr/bin/env bash
# Ferrit's benchmark: builds the release programs, makes (or reuses) a
# reproducible synthetic tree, warms the page cache and times Ferrit against
# find, grep, ripgrep and fd, alternating the programs run by run.
#
#   bench/run.sh [--files N] [--dirs N] [--large N] [--large-file-mib N]
#                [--runs N] [--tree DIR] [--deep-levels N,N] [--deep-only] [--todo-only]
#
# A small run finishes in seconds: bench/run.sh --files 2000 --dirs 100 --large 0 --runs 3
# The window on very long paths alone: bench/run.sh --deep-only
# The date and size columns and the matching lines alone: bench/run.sh --todo-only
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" python3 findutils grep ripgrep fd-find time

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERRIT_TESTS=OFF -DFERRIT_BENCH=ON >/dev/null
cmake --build build-release >/dev/null
exec python3 bench/measure.py --build build-release "$@"
