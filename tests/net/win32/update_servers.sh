#!/usr/bin/env bash
# The local update servers of the Windows request tests, which run under Wine and reach the host's
# loopback interface: one plain, one HTTPS with a fresh test CA that no system store trusts.
#   update_servers.sh start STATE SERVER_PROGRAM
#   update_servers.sh stop STATE
# STATE then holds the served folder, the faults, each server's request dump (plain.jsonl,
# tls.jsonl), the CA (ca/ca.pem) and "ports" (the plain port, then the TLS port).
set -euo pipefail
action=$1
state=$2

stop() {
  local pid
  for file in "$state"/*.pid; do
    [ -f "$file" ] || continue
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null || true
    rm -f "$file"
  done
}

# Starts one server in the background, detached from this script, and prints its port.
start_one() {
  local name=$1
  shift
  setsid "$server" --root "$state/root" --port 0 --bind 127.0.0.1 --faults "$state/faults.txt" \
    --log "$state/$name.log" --request-dump "$state/$name.jsonl" --stall-limit 60 "$@" \
    >"$state/$name.out" 2>"$state/$name.err" </dev/null &
  echo $! >"$state/$name.pid"
  # The first line of its output names the port; a server that dies instead ends the wait.
  local line=""
  for _ in $(seq 1 600); do
    line=$(head -n 1 "$state/$name.out" 2>/dev/null || true)
    [[ $line == "listening on "* ]] && break
    kill -0 "$(cat "$state/$name.pid")" 2>/dev/null || break
    sleep 0.05
  done
  if [[ $line != "listening on "* ]]; then
    echo "the $name update server did not start: $(cat "$state/$name.err")" >&2
    exit 1
  fi
  echo "${line##*:}"
}

case $action in
  start)
    server=$3
    if [ ! -x "$server" ]; then
      echo "no update server at $server: build the Linux tools first (KVR_HOST_UPDATE_SERVER)" >&2
      exit 1
    fi
    stop
    rm -rf "$state"
    mkdir -p "$state/root"
    printf hello >"$state/root/a.txt"
    head -c 65536 /dev/zero | tr '\0' x >"$state/root/big.bin"
    # The transfer engine's file: bytes that differ from place to place, so a misplaced one shows.
    head -c 2000003 /dev/urandom >"$state/root/parts.bin"
    cp "$state/root/parts.bin" "$state/root/engine-cut.bin"
    cat >"$state/faults.txt" <<'RULES'
/echo* reply ok
/fail status 503
/hop1 redirect /hop2
/hop2 redirect /a.txt
/loop redirect /loop
/reset.bin serve-file /big.bin reset-after 1000
/stall.bin serve-file /big.bin stall-after 100
/unsized.bin serve-file /big.bin no-length
/engine-resume.bin serve-file /parts.bin
/download-parts.bin serve-file /parts.bin
*/engine-proxied.txt serve-file /a.txt
/engine-upgrade.bin serve-file /parts.bin upgrade-http10
/engine-noranges.bin serve-file /parts.bin ignore-ranges
/engine-cut.bin reset-after 100000 from-request 2 fail-times 1
/engine-stall.bin serve-file /parts.bin stall-after 100000
RULES
    "$server" --make-test-ca "$state/ca" >/dev/null
    plain=$(start_one plain)
    tls=$(start_one tls --tls "$state/ca/server.pem" "$state/ca/server.key")
    echo "$plain $tls" >"$state/ports"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start STATE SERVER_PROGRAM | stop STATE" >&2
    exit 2
    ;;
esac
