#!/usr/bin/env bash
# Runs the read benchmark (driver against the client library's C interface) on a throwaway local
# server in a Release build. Usage: scripts/bench.sh [BUILD_DIR] [sql_bench options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target sql_bench

server_dir=$(mktemp -d "${TMPDIR:-/tmp}/nmdrv-bench.XXXXXX")
rmdir "$server_dir"
stop_server() { "$root/scripts/mariadb-server.sh" stop "$server_dir" >/dev/null 2>&1 || true; }
trap stop_server EXIT
"$root/scripts/mariadb-server.sh" start "$server_dir"
# shellcheck disable=SC1091
. "$server_dir/env"
NMDRV_PASSWORD=$(cat "$NMDRV_TEST_PASSWORD_FILE")
export NMDRV_PASSWORD
"$build/bench/sql_bench" --host "$NMDRV_TEST_HOST" --port "$NMDRV_TEST_PORT" --user "$NMDRV_TEST_USER" \
  --database "$NMDRV_TEST_DATABASE" "$@"
