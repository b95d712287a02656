#!/usr/bin/env bash
# The tests' own PostgreSQL: `pg_cluster.sh start STATE` makes a cluster with
# initdb in a new temporary directory, listening only on a Unix socket there,
# and writes that directory into the file STATE; `pg_cluster.sh stop STATE`
# stops it and removes the directory. Never touches a cluster of the system.
# The server refuses to run as root, so under root it runs as the postgres
# user that Debian's package makes (or VELMIRO_PG_USER). Tests run it without
# flushes to disk; VELMIRO_PG_DURABLE=1 keeps them, as a shop's server does.
# VELMIRO_PG_TLS_PORT=N also listens on 127.0.0.1:N for TLS only, with a
# certificate made for localhost (data/server.crt, its own CA).
set -euo pipefail
action=$1 state=$2
bindir=${VELMIRO_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { bindir=$d; break; }
  done
fi
[ -n "$bindir" ] || { echo "pg_cluster: no PostgreSQL server (initdb) installed; run scripts/setup.sh" >&2; exit 1; }

# From / : the caller's directory may be closed to the server's user.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u "${VELMIRO_PG_USER:-postgres}" -- "$@")
  else
    "$@"
  fi
}

stop() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(cat "$state")
  rm -f "$state"
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  [ -f "$dir/data/postmaster.pid" ] && as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case "$action" in
start)
  stop  # a cluster a killed run left
  # Under /tmp, which every user can reach (a TMPDIR of root's may not be).
  dir=$(mktemp -d "${VELMIRO_PG_TMP:-/tmp}/velmiro-pg.XXXXXX")
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "${VELMIRO_PG_USER:-postgres}" "$dir"
  as_server "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 -N \
    --auth=trust >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  # The administrator (the tests' own setup) without a password; every
  # other role with its password, so that refusals can be tried.
  { echo "local all postgres trust"; echo "local all all scram-sha-256"; } >"$dir/data/pg_hba.conf"
  if [ -n "${VELMIRO_PG_TLS_PORT:-}" ]; then
    (cd "$dir/data" && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
      -keyout server.key -out server.crt >/dev/null 2>&1)
    chmod 600 "$dir/data/server.key"
    [ "$(id -u)" -eq 0 ] && chown "${VELMIRO_PG_USER:-postgres}" "$dir/data/server.key" "$dir/data/server.crt"
    { echo "hostssl all all 127.0.0.1/32 trust"; echo "host all all 127.0.0.1/32 reject"; } >>"$dir/data/pg_hba.conf"
  fi
  settings="-k $dir -c listen_addresses= -c max_connections=200"
  [ "${VELMIRO_PG_DURABLE:-0}" = 1 ] || settings="$settings -c fsync=off -c full_page_writes=off"
  [ -n "${VELMIRO_PG_TLS_PORT:-}" ] && settings="$settings -c listen_addresses=127.0.0.1 -c port=$VELMIRO_PG_TLS_PORT -c ssl=on"
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start -o "$settings" >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "$dir" >"$state"
  echo "pg_cluster: PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on $dir"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: pg_cluster.sh start|stop STATE" >&2
  exit 2
  ;;
esac
