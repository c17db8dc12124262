#!/usr/bin/env bash
# Cross-builds nmdrv64.dll (64-bit) and nmdrv.dll (32-bit) with mingw-w64 and checks their exports.
# Usage: scripts/build-windows.sh [BUILD_ROOT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-windows}
jobs=$(nproc 2>/dev/null || echo 4)
for arch in x86_64 i686; do
  dir=$out/$arch
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DNMDRV_TESTS=OFF
  cmake --build "$dir" -j "$jobs"
  dll=$(ls "$dir"/nmdrv*.dll)
  echo "== $dll"
  "$root/scripts/check-exports" "$dll" "$arch-w64-mingw32-objdump"
done
