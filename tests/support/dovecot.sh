#!/usr/bin/env bash
# The tests' own mail server: `dovecot.sh start STATE` runs Dovecot with a
# configuration of its own in a new temporary directory, listening only on
# 127.0.0.1 on free ports (IMAP with STARTTLS, IMAPS, POP3 with STLS, POP3S),
# with one maildir and a static password, and writes what a test needs into
# the file STATE (shell assignments: dir, ports, user, password, CA file);
# `dovecot.sh stop STATE` stops it and removes the directory. Never touches
# the system's Dovecot or its configuration. Under root it runs as the
# unprivileged dovecot user that Debian's package makes (or VELMIRO_DOVECOT_USER).
# The certificate is made for localhost and 127.0.0.1 by a CA of the run's
# own (ca.crt); wrong.crt is a second, self-signed one for the same names.
set -euo pipefail
action=$1 state=$2

stop() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(sed -n 's/^dir=//p' "$state")
  rm -f "$state"
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  # At once: nothing of a test's server needs to be kept. Its children
  # (logins, imap, pop3, auth) first, then the master.
  if [ -f "$dir/run/master.pid" ]; then
    local pid
    pid=$(cat "$dir/run/master.pid")
    kill -STOP "$pid" 2>/dev/null || true
    pkill -9 -P "$pid" 2>/dev/null || true
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Htln "sport = :$p" 2>/dev/null)" ] && { echo "$p"; return; }
  done
}

halt() {
  local dir pid
  dir=$(sed -n 's/^dir=//p' "$state")
  pid=$(cat "$dir/run/master.pid")
  kill -STOP "$pid" 2>/dev/null || true
  # The master's children (logins, imap, pop3, auth) first, then the master.
  pkill -9 -P "$pid" 2>/dev/null || true
  kill -9 "$pid" 2>/dev/null || true
}

case "$action" in
halt)
  # Stops the server at once, as a crash or a pulled cable would, keeping its mail.
  halt
  ;;
resume)
  dir=$(sed -n 's/^dir=//p' "$state")
  runas=$(sed -n 's/^runas=//p' "$state")
  rm -f "$dir/run/master.pid"
  (cd / && if [ "$(id -u)" -eq 0 ]; then runuser -u "$runas" -- dovecot -c "$dir/dovecot.conf"; else dovecot -c "$dir/dovecot.conf"; fi)
  pop3s=$(sed -n 's/^pop3s=//p' "$state")
  for _ in $(seq 100); do
    [ -n "$(ss -Htln "sport = :$pop3s" 2>/dev/null)" ] && break
    sleep 0.05
  done
  ;;
start)
  stop  # a server a killed run left
  command -v dovecot >/dev/null || { echo "dovecot.sh: Dovecot not installed; run scripts/setup.sh" >&2; exit 1; }
  dir=$(mktemp -d "${VELMIRO_DOVECOT_TMP:-/tmp}/velmiro-dovecot.XXXXXX")
  chmod 755 "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    runas=${VELMIRO_DOVECOT_USER:-dovecot}
  else
    runas=$(id -un)
  fi
  group=$(id -gn "$runas")
  mkdir -p "$dir/run" "$dir/state" "$dir/home/shop" "$dir/mail/shop/new" "$dir/mail/shop/cur" "$dir/mail/shop/tmp"
  user=shop password="pass-$RANDOM$RANDOM"

  # A CA of this run's own, the server's certificate from it, and a stranger.
  (
    cd "$dir"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=Velmiro test CA" -keyout ca.key -out ca.crt
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
      -keyout server.key -out server.csr
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >san.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
      -extfile san.ext -out server.crt
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout wrong.key -out wrong.crt
    chmod 600 server.key wrong.key ca.key
  ) >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log" >&2; exit 1; }

  for attempt in 1 2 3 4 5; do
    imap=$(free_port) imaps=$(free_port) pop3=$(free_port) pop3s=$(free_port)
    # VELMIRO_DOVECOT_CERT=wrong serves the stranger's certificate.
    cert=${VELMIRO_DOVECOT_CERT:-server}
    cat >"$dir/dovecot.conf" <<EOF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = imap pop3
listen = 127.0.0.1
default_internal_user = $runas
default_internal_group = $group
default_login_user = $runas
first_valid_uid = $(id -u "$runas")
first_valid_gid = $(id -g "$runas")
ssl = yes
ssl_cert = <$dir/$cert.crt
ssl_key = <$dir/$cert.key
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = no
auth_mechanisms = plain login
# A wrong password is answered at once, not after Dovecot's usual two seconds.
auth_failure_delay = 0
mail_location = maildir:$dir/mail/%u
mail_fsync = never
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = static
  args = password=$password
}
userdb {
  driver = static
  args = uid=$runas gid=$group home=$dir/home/%u
}
service imap-login {
  chroot =
  inet_listener imap {
    port = $imap
  }
  inet_listener imaps {
    port = $imaps
    ssl = yes
  }
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    port = $pop3
  }
  inet_listener pop3s {
    port = $pop3s
    ssl = yes
  }
}
service anvil {
  chroot =
}
service stats {
  unix_listener stats-reader {
    user = $runas
  }
  unix_listener stats-writer {
    user = $runas
  }
}
EOF
    [ "$(id -u)" -eq 0 ] && chown -R "$runas:$group" "$dir"
    if (cd / && if [ "$(id -u)" -eq 0 ]; then runuser -u "$runas" -- dovecot -c "$dir/dovecot.conf"; else dovecot -c "$dir/dovecot.conf"; fi) 2>>"$dir/start.log"; then
      # Listening once the master has bound its ports.
      for _ in $(seq 100); do
        [ -n "$(ss -Htln "sport = :$pop3s" 2>/dev/null)" ] && break
        sleep 0.05
      done
      cat >"$state" <<EOF
dir=$dir
imap=$imap
imaps=$imaps
pop3=$pop3
pop3s=$pop3s
user=$user
password=$password
ca=$dir/ca.crt
maildir=$dir/mail/$user
runas=$runas
EOF
      echo "dovecot.sh: Dovecot $(dovecot --version | awk '{print $1}') on $dir (imap $imap, imaps $imaps, pop3 $pop3, pop3s $pop3s)"
      exit 0
    fi
    grep -q 'Address already in use' "$dir/start.log" "$dir/dovecot.log" 2>/dev/null || break
  done
  cat "$dir/start.log" "$dir/dovecot.log" >&2 2>/dev/null || true
  rm -rf "$dir"
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "usage: dovecot.sh start|stop STATE" >&2
  exit 2
  ;;
esac
