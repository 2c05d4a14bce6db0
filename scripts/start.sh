#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds Twinfold and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/twinfold "$@"
