#!/usr/bin/env bash
# Builds the driver and runs every test. Usage: scripts/test.sh [BUILD_DIR] [extra cmake options...]
# Set NMDRV_SANITIZE=1 for the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
opts=()
if [ "${NMDRV_SANITIZE:-0}" = 1 ]; then opts+=(-DNMDRV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug); fi
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$root" -B "$build" "${opts[@]}" "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
