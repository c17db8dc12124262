#!/usr/bin/env bash
# A throwaway MariaDB server for the live tests and the demo.
#
# Usage: mariadb-server.sh {start|stop|status|env} [DIR]
#
#   start   initialises a fresh server in DIR and starts it; does nothing when DIR's server already runs
#   stop    shuts the server down and removes DIR
#   status  says whether DIR's server runs (exit 0) or not (exit 1)
#   env     prints shell lines (export NAME='value') that tell clients how to reach the server
#
# DIR defaults to $NMDRV_SERVER_DIR, else ${TMPDIR:-/tmp}/nmdrv-mariadb-<uid>. The server runs as the
# current user (root runs it with --user=root), listens on 127.0.0.1 only, on the first free port from
# $NMDRV_SERVER_PORT (3310) upward, and on its own socket. It has a database and a user, both named
# nmdrv_test; the user has every privilege (tests create users, switch the general log on and read it)
# and a random password kept in DIR/password (mode 0600), which nothing here ever prints. The general
# log goes to the mysql.general_log table and is off until a test switches it on. When openssl is there,
# a throwaway CA and a server certificate for 127.0.0.1/localhost let clients connect with TLS and
# verify the server; NMDRV_TEST_SSL_CA is empty otherwise.
#
# Missing server packages are installed with apt-get when running as root. Starting waits at most
# $NMDRV_SERVER_TIMEOUT seconds (30); on failure the end of the server's log is shown.
set -euo pipefail

readonly marker=.nmdrv-server
readonly user_name=nmdrv_test
readonly database=nmdrv_test
timeout=${NMDRV_SERVER_TIMEOUT:-30}
first_port=${NMDRV_SERVER_PORT:-3310}

die() {
  echo "mariadb-server.sh: $*" >&2
  exit 1
}

usage() {
  echo "usage: mariadb-server.sh {start|stop|status|env} [DIR]" >&2
  exit 2
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
case "$timeout$first_port" in
  *[!0-9]*) die "NMDRV_SERVER_TIMEOUT and NMDRV_SERVER_PORT must be numbers" ;;
esac
command=$1
dir=${2:-${NMDRV_SERVER_DIR:-${TMPDIR:-/tmp}/nmdrv-mariadb-$(id -u)}}
case "$dir" in
  # The folder ends up inside single-quoted shell lines and server options.
  *"'"* | *$'\n'* | *\\*) die "the folder name must not hold quotes, backslashes or line breaks: $dir" ;;
esac
if [ "$command" = start ]; then
  mkdir -p "$dir" 2>/dev/null || die "cannot create $dir"
fi
# The folder's real path names the data folder in the server's command line, which identifies it.
if [ -d "$dir" ]; then dir=$(cd "$dir" && pwd -P); fi

# Everything the server writes lives in the folder, except the socket when the folder's path would be
# longer than a socket address may be; it then lives in a private folder under /tmp.
data=$dir/data
pid_file=$dir/mariadbd.pid
log=$dir/server.log
password_file=$dir/password
env_file=$dir/env
ssl_dir=$dir/ssl

find_program() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return 0; fi
  done
  return 1
}

# Installs Debian packages without letting their scripts start a system-wide server next to ours.
apt_install() {
  [ "$(id -u)" = 0 ] || die "$* missing; install it (apt-get install $*) or run as root"
  command -v apt-get >/dev/null 2>&1 || die "$* missing and apt-get is not available"
  local policy=/usr/sbin/policy-rc.d added=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && added=1
  fi
  local status=0
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine's package lists may be empty: update once and retry.
  apt-get install -y -q --no-install-recommends "$@" </dev/null >"$dir/apt.log" 2>&1 ||
    { apt-get update -q </dev/null >>"$dir/apt.log" 2>&1 &&
      apt-get install -y -q --no-install-recommends "$@" </dev/null >>"$dir/apt.log" 2>&1; } || status=$?
  [ "$added" = 0 ] || rm -f "$policy"
  if [ "$status" != 0 ]; then
    tail -n 20 "$dir/apt.log" >&2
    die "apt-get install $* failed"
  fi
}

mariadbd=
install_db=
locate_server() {
  if ! mariadbd=$(find_program mariadbd mysqld) || ! install_db=$(find_program mariadb-install-db mysql_install_db); then
    apt_install mariadb-server
    mariadbd=$(find_program mariadbd mysqld) || die "mariadbd not found after installing mariadb-server"
    install_db=$(find_program mariadb-install-db mysql_install_db) || die "mariadb-install-db not found"
  fi
}

# A process that exited but was not reaped yet still has its /proc entry.
alive() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# The pid of the folder's running server, or nothing. A pid file left by a server that died, or whose
# number now belongs to another program, does not count.
running_pid() {
  local pid
  [ -f "$pid_file" ] || return 1
  pid=$(tr -dc '0-9' <"$pid_file")
  [ -n "$pid" ] && alive "$pid" || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "--datadir=$data" || return 1
  echo "$pid"
}

socket_path() {
  if [ -f "$dir/socket" ]; then cat "$dir/socket"; fi
}

# Removes the folder, but only one this script made: the name could be anything a caller passed.
remove_folder() {
  [ -e "$dir/$marker" ] || return 0
  local socket_dir
  socket_dir=$(cat "$dir/socket-dir" 2>/dev/null || true)
  case "$socket_dir" in /tmp/nmdrv-sock.*) rm -rf -- "$socket_dir" ;; esac
  rm -rf -- "$dir"
}

stop_server() {
  local pid waited=0
  if pid=$(running_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    while alive "$pid" && [ "$waited" -lt $((timeout * 10)) ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if alive "$pid"; then
      echo "mariadb-server.sh: server $pid did not shut down within ${timeout}s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      sleep 0.2
    fi
  fi
}

port_in_use() {
  # Anything answering on the port, on any address, makes it unusable for a 127.0.0.1 bind.
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

make_certificates() {
  local openssl
  openssl=$(find_program openssl) || return 1
  mkdir -p "$ssl_dir"
  (
    umask 077
    cd "$ssl_dir"
    "$openssl" req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=nmdrv test CA" \
      -keyout ca-key.pem -out ca.pem
    "$openssl" req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server-key.pem -out server.csr
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >server.ext
    "$openssl" x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 30 \
      -extfile server.ext -out server-cert.pem
    chmod 644 ca.pem server-cert.pem
  ) >"$dir/openssl.log" 2>&1
}

# Shows the end of a log, leaving out any line that might quote the setup statements.
show_log() {
  local password
  password=$(cat "$password_file" 2>/dev/null || echo "no password yet")
  echo "---- last lines of $1 ----" >&2
  tail -n 25 "$1" 2>/dev/null | grep -vF -- "$password" >&2 || true
}

write_env() {
  local ca=
  [ -f "$ssl_dir/ca.pem" ] && ca=$ssl_dir/ca.pem
  {
    echo "export NMDRV_TEST_HOST='127.0.0.1'"
    echo "export NMDRV_TEST_PORT='$(cat "$dir/port")'"
    echo "export NMDRV_TEST_SOCKET='$(socket_path)'"
    echo "export NMDRV_TEST_USER='$user_name'"
    echo "export NMDRV_TEST_DATABASE='$database'"
    echo "export NMDRV_TEST_PASSWORD_FILE='$password_file'"
    echo "export NMDRV_TEST_SSL_CA='$ca'"
  } >"$env_file.tmp"
  mv -f "$env_file.tmp" "$env_file"
}

start_server() {
  if running_pid >/dev/null; then
    [ -f "$env_file" ] || write_env
    echo "mariadb-server.sh: already running in $dir"
    return 0
  fi
  # A folder left behind by a server that died is started afresh.
  if [ -e "$dir/$marker" ]; then remove_folder; fi
  mkdir -p "$dir"
  if [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then die "$dir is not empty and was not made by this script"; fi
  touch "$dir/$marker"
  locate_server

  local as_root=()
  [ "$(id -u)" = 0 ] && as_root=(--user=root)

  local socket=$dir/mariadbd.sock
  if [ ${#socket} -gt 100 ]; then
    local socket_dir
    socket_dir=$(mktemp -d /tmp/nmdrv-sock.XXXXXX)
    echo "$socket_dir" >"$dir/socket-dir"
    socket=$socket_dir/mariadbd.sock
  fi
  echo "$socket" >"$dir/socket"

  (umask 077 && od -An -tx1 -N18 /dev/urandom | tr -d ' \n' >"$password_file")
  local tls=()
  if make_certificates; then
    tls=(--ssl-ca="$ssl_dir/ca.pem" --ssl-cert="$ssl_dir/server-cert.pem" --ssl-key="$ssl_dir/server-key.pem")
  else
    rm -rf "$ssl_dir"
    echo "mariadb-server.sh: no openssl certificates; the server runs without TLS" >&2
  fi

  # Options shared by the initialisation and the server: small and quick rather than durable.
  local common=(--no-defaults --datadir="$data" "${as_root[@]}"
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-name-resolve)

  local setup=$dir/setup.sql
  (
    umask 077
    local password
    password=$(cat "$password_file")
    # The initialisation runs without privilege checks, where CREATE USER and GRANT are refused: the
    # accounts go straight into the privilege table, with every privilege bit set.
    cat <<EOF
DELETE FROM mysql.global_priv WHERE User = '';
CREATE DATABASE IF NOT EXISTS $database;
SET @nmdrv_account = CONCAT('{"access":18446744073709551615,"plugin":"mysql_native_password",',
                            '"authentication_string":"', PASSWORD('$password'), '"}');
INSERT INTO mysql.global_priv VALUES ('localhost', '$user_name', @nmdrv_account), ('%', '$user_name', @nmdrv_account);
EOF
  ) >"$setup"
  local status=0
  "$install_db" "${common[@]}" --auth-root-authentication-method=socket --skip-test-db \
    --extra-file="$setup" </dev/null >"$dir/install.log" 2>&1 || status=$?
  rm -f "$setup"
  if [ "$status" != 0 ]; then
    show_log "$dir/install.log"
    die "mariadb-install-db failed (exit $status)"
  fi

  # Another server may take the port between the check and the bind: then the next port is tried.
  local port=$first_port
  for _ in 1 2 3 4 5; do
    while port_in_use "$port"; do port=$((port + 1)); done
    [ "$port" -le 65535 ] || die "no free port"
    echo "$port" >"$dir/port"
    rm -f "$pid_file"
    : >"$log"
    # In a session of its own, so that nothing signalling the caller's process group reaches it; with
    # --wait the process launched here lives exactly as long as the server.
    setsid --wait "$mariadbd" "${common[@]}" --port="$port" --bind-address=127.0.0.1 --socket="$socket" \
      --pid-file="$pid_file" --log-error="$log" --log-output=TABLE --general-log=0 "${tls[@]}" \
      </dev/null >>"$log" 2>&1 &
    local launched=$! waited=0
    while [ "$waited" -lt $((timeout * 10)) ]; do
      if [ -S "$socket" ] && grep -q "ready for connections" "$log" 2>/dev/null; then
        write_env
        echo "mariadb-server.sh: running in $dir on 127.0.0.1:$port"
        return 0
      fi
      alive "$launched" || break
      sleep 0.1
      waited=$((waited + 1))
    done
    if alive "$launched"; then
      local server_pid
      if server_pid=$(running_pid); then kill -KILL "$server_pid" 2>/dev/null || true; fi
      kill -KILL "$launched" 2>/dev/null || true
      show_log "$log"
      die "the server did not become ready within ${timeout}s"
    fi
    wait "$launched" 2>/dev/null || true
    if ! grep -qiE "bind on tcp/ip port|another server running on port" "$log"; then
      show_log "$log"
      die "the server stopped while starting"
    fi
    port=$((port + 1))
  done
  show_log "$log"
  die "every port tried was taken"
}

case "$command" in
  start)
    start_server
    ;;
  stop)
    stop_server
    remove_folder
    ;;
  status)
    if pid=$(running_pid); then
      echo "running in $dir (pid $pid, 127.0.0.1:$(cat "$dir/port"), socket $(socket_path))"
    else
      echo "not running in $dir"
      exit 1
    fi
    ;;
  env)
    running_pid >/dev/null || die "no server runs in $dir"
    cat "$env_file"
    ;;
  *)
    usage
    ;;
esac
