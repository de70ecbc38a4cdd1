#!/usr/bin/env bash
# Builds Ferrit with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test on Qt's offscreen platform, after checking that the sources are
# formatted; then the engine's tests under ThreadSanitizer. Installs what is missing first
# (apt-get, when run as root). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

scripts/check-format.sh

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DFERRIT_SANITIZE=ON -DFERRIT_WERROR=ON >/dev/null
cmake --build build-test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"

# The engine's tests once more under ThreadSanitizer: the threaded walk's
# races are what it looks for.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DFERRIT_TSAN=ON -DFERRIT_WERROR=ON >/dev/null
cmake --build build-tsan --target tst_threads tst_walk tst_scan
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:halt_on_error=1}"
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R '^tst_(threads|walk|scan)$'
