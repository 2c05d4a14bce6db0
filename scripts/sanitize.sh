#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# and runs them headless. Any report from the program's own code fails the test that made it;
# leaks inside Qt, fontconfig and the other system libraries are suppressed
# (tests/sanitize/lsan.supp). The RealWindow test is left out: it drives the installed program
# on Xvfb with fixed timeouts, which the instrumented program does not keep reliably, and the
# normal run covers it. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TWINFOLD_JOBS:-$(nproc)}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINFOLD_SANITIZE=ON \
  -DTWINFOLD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

supp=$PWD/tests/sanitize
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^RealWindow$' "$@"
