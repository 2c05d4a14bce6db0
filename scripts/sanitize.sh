#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# (TWINFOLD_SANITIZE=ON, no benchmarks) and runs them headless. A report from either sanitizer
# fails the test that made it: UndefinedBehaviorSanitizer halts at its first report, and a leak
# fails at exit unless tests/sanitize/lsan.supp names it. The RealWindow test is not part of
# this build (see tests/e2e/CMakeLists.txt). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TWINFOLD_JOBS:-$(nproc)}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINFOLD_SANITIZE=ON \
  -DTWINFOLD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitize/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j"$jobs" "$@"
