#!/usr/bin/env bash
# Runs every test of the Release build (made by tools/setup.sh), then builds the
# plug-in and every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them again.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --build build --parallel "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure --parallel "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_BUILD_PLUGIN=ON -DSV_BUILD_BENCH=OFF
cmake --build build-sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
