#!/usr/bin/env bash
# Runs every test of the Release build (made by tools/setup.sh), then builds the
# plug-in and every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them again.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The tests of one build: first those without windows, then those with real windows and X
# input. The latter wait on the X server and the plug-in's own event loop; on a loaded machine an
# event can come late, so a failed one runs again, at most twice more.
run_tests() {
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --label-exclude desktop
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "$1" --output-on-failure --label-regex desktop --repeat until-pass:3
}

cmake --build build --parallel "$jobs"
run_tests build

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_BUILD_PLUGIN=ON -DSV_BUILD_BENCH=OFF
cmake --build build-sanitize --parallel "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_tests build-sanitize
