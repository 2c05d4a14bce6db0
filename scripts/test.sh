#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds Twinfold and runs every test headless, then runs
# them again built with the sanitizers (scripts/sanitize.sh; TWINFOLD_SANITIZE=0 leaves that
# out). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The RealWindow test drives the installed program on its own Xvfb display; in CI, where
# setup.sh installs Xvfb, it must run rather than skip.
if [ "${CI:-}" = true ]; then export TWINFOLD_E2E_REQUIRED=1; fi
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
if [ "${TWINFOLD_SANITIZE:-1}" != 0 ]; then
  bash scripts/sanitize.sh "$@"
fi
