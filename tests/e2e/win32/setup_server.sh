#!/usr/bin/env bash
# The local update server of the Windows end-to-end tests, which run under Wine and reach the
# host's loopback interface. It serves the Windows demo setup under a path per fault case; the
# tests write the download-info files, which name the server's port.
#   setup_server.sh start STATE SERVER_PROGRAM SETUP_FILE
#   setup_server.sh stop STATE
# STATE then holds the served folder (root/), the fault rules, the request dump (requests.jsonl)
# and "port".
set -euo pipefail
action=$1
state=$2

stop() {
  if [ -f "$state/server.pid" ]; then
    kill "$(cat "$state/server.pid")" 2>/dev/null || true
    rm -f "$state/server.pid"
  fi
}

case $action in
  start)
    server=$3
    setup=$4
    if [ ! -x "$server" ]; then
      echo "no update server at $server: build the Linux tools first (KVR_HOST_UPDATE_SERVER)" >&2
      exit 1
    fi
    stop
    rm -rf "$state"
    # One folder per case, each with the same setup, and the case's fault.
    for case in dl reset noranges broken slow; do
      mkdir -p "$state/root/$case"
      cp "$setup" "$state/root/$case/KVR_Setup.exe"
    done
    cat >"$state/faults.txt" <<'RULES'
/reset/KVR_Setup.exe reset-after 100000 fail-times 1
/noranges/KVR_Setup.exe ignore-ranges
/broken/KVR_Setup.exe status 500 from-request 2
/slow/KVR_Setup.exe rate 100000
RULES
    setsid "$server" --root "$state/root" --port 0 --bind 127.0.0.1 --faults "$state/faults.txt" \
      --log "$state/server.log" --request-dump "$state/requests.jsonl" --stall-limit 60 \
      >"$state/server.out" 2>"$state/server.err" </dev/null &
    echo $! >"$state/server.pid"
    # The first line of its output names the port; a server that dies instead ends the wait.
    line=""
    for _ in $(seq 1 600); do
      line=$(head -n 1 "$state/server.out" 2>/dev/null || true)
      [[ $line == "listening on "* ]] && break
      kill -0 "$(cat "$state/server.pid")" 2>/dev/null || break
      sleep 0.05
    done
    if [[ $line != "listening on "* ]]; then
      echo "the update server did not start: $(cat "$state/server.err")" >&2
      exit 1
    fi
    echo "${line##*:}" >"$state/port"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start STATE SERVER_PROGRAM SETUP_FILE | stop STATE" >&2
    exit 2
    ;;
esac
