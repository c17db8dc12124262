#!/usr/bin/env bash
# The demo: starts a throwaway MariaDB server, creates a small sample database, runs the host shell
# against it with a few queries (through the driver library, as an application of the runtime would),
# and stops the server again.
#
# Usage: scripts/demo.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) is built first when the host shell is missing. The server lives in its
# own temporary folder and is stopped on every exit path; its password never appears on a command
# line or in the output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shell=$build/tools/host_shell

if [ ! -x "$shell" ]; then
  cmake -S "$root" -B "$build"
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target host_shell
fi

server_dir=$(mktemp -d "${TMPDIR:-/tmp}/nmdrv-demo.XXXXXX")
rmdir "$server_dir"
stop_server() { "$root/scripts/mariadb-server.sh" stop "$server_dir" >/dev/null 2>&1 || true; }
trap stop_server EXIT
"$root/scripts/mariadb-server.sh" start "$server_dir"
# shellcheck disable=SC1091
. "$server_dir/env"
NMDRV_PASSWORD=$(cat "$NMDRV_TEST_PASSWORD_FILE")
export NMDRV_PASSWORD

run_shell() {
  "$shell" --host "$NMDRV_TEST_HOST" --port "$NMDRV_TEST_PORT" --user "$NMDRV_TEST_USER" \
    --database "$NMDRV_TEST_DATABASE" "$@"
}

echo "== creating the sample database"
run_shell <<'SQL'
DROP TABLE IF EXISTS order_lines;
DROP TABLE IF EXISTS products;
CREATE TABLE products (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, price DECIMAL(8,2),
                       added DATE) DEFAULT CHARSET=utf8mb4;
CREATE TABLE order_lines (id INT PRIMARY KEY AUTO_INCREMENT, product INT NOT NULL, qty INT NOT NULL,
                          note VARCHAR(60) NULL) DEFAULT CHARSET=utf8mb4;
INSERT INTO products VALUES (1, 'Notebook', 3.20, '2024-01-15'), (2, 'Pencil', 0.45, '2024-02-01'),
                            (3, 'Dessert spoon', 12.90, '2024-03-10'), (4, 'Stapler', 8.75, NULL);
INSERT INTO order_lines (product, qty, note) VALUES (1, 3, NULL), (2, 12, 'urgent'), (3, 1, 'gift'),
                                                    (1, 2, NULL), (4, 1, NULL);
SQL

echo "== queries"
run_shell \
  "SELECT id, name, price, added FROM products ORDER BY id" \
  "SELECT p.name, SUM(l.qty) AS units, SUM(l.qty * p.price) AS total FROM order_lines l JOIN products p ON p.id = l.product GROUP BY p.name ORDER BY total DESC" \
  "UPDATE products SET price = price * 1.10 WHERE added < '2024-03-01'" \
  "SELECT name, price FROM products WHERE price > 1 ORDER BY price"

echo "== an error, as the shell reports it"
run_shell "SELECT * FROM no_such_table" || true
