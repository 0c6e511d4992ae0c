#!/usr/bin/env bash
# Download benchmark of kvr-fetch (the installer's download controller and transfer engine).
#
#   bash bench/download.sh
#
# Round 1, full speed: a file served by nginx on loopback, fetched in turn (the order rotates each
# run) by kvr-fetch --parts 4, kvr-fetch --parts 4 --md5 (download and verify),
# aria2c -x4 -s4 -k1M --file-allocation=none, and curl (one stream); and, as the floor of any
# download that is verified, `openssl md5` of the same file from the page cache (no transfer).
# Round 2, throttled: kvr-update-server with a rate limit per connection (all the replies on a
# kept-alive connection share it, after a first burst of a tenth of the rate), kvr-fetch with 4
# parts against 1 part, both verifying the MD5.
# Round 3, a long lossy link: two network namespaces made here, joined by a veth pair, the
# server's side sending through `tc netem` (40 ms delay, 0.5 % loss; BENCH_LINK to change it);
# nginx in one, kvr-fetch --parts 4, aria2c -x4 -s4 -k1M and curl in the other. When the kernel
# has no netem, the link is bench/lossy_link.py instead: two tun devices, one in each namespace,
# joined by a user-space forwarder that holds and drops the server's packets the same way (the
# client's go straight through); the report says which link the round used. Nothing outside the
# two namespaces is touched, and both (and the forwarder) are removed on the way out whatever
# happens. Needs root (and python3 for the fallback); without them the round is skipped and says
# why.
# For each: median wall time, median peak memory (max RSS from /usr/bin/time -v), requests made
# (from the server's log) and, from nginx's log, connections opened; the ratios; and kvr-fetch's
# MD5 verdict latency after the last byte. Round 3 also says which link it used and, for the
# fallback, how many packets it carried and dropped.
#
# Environment:
#   BENCH_SIZE_MIB       size of the round-1 file in MiB (default 1024)
#   BENCH_THROTTLED_MIB  size of the round-2 file in MiB (default 96)
#   BENCH_RATE           round-2 limit per connection in bytes/s (default 8000000)
#   BENCH_LOSSY_MIB      size of the round-3 file in MiB (default 16)
#   BENCH_LINK           the round-3 link as a tc qdisc (default "netem delay 40ms loss 0.5%");
#                        the fallback link knows its delay, loss and limit words
#   BENCH_LINK_SEED      seed of the fallback link's loss draws (default 1)
#   BENCH_LINK_FORCE     "user" to use the fallback link even where netem exists
#   BENCH_ROUNDS         the rounds to run, e.g. "3" or "1,3" (default "1,2,3")
#   BENCH_RUNS           runs of each contender (default 3, at most 9)
#   KVR_BIN_DIR          where kvr-fetch and kvr-update-server are (default build/bin; built
#                        with the default preset when missing)
# Every command is bounded by a time-out; nginx and the update server are started here, on
# loopback, from a temporary folder, and stopped at the end whatever happens.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${BENCH_SIZE_MIB:-1024}"
throttled_mib="${BENCH_THROTTLED_MIB:-96}"
rate="${BENCH_RATE:-8000000}"
runs="${BENCH_RUNS:-3}"
lossy_mib="${BENCH_LOSSY_MIB:-16}"
link="${BENCH_LINK:-netem delay 40ms loss 0.5%}"
rounds="${BENCH_ROUNDS:-1,2,3}"
bin="${KVR_BIN_DIR:-$repo/build/bin}"
run_timeout=600

for n in "$size_mib" "$throttled_mib" "$rate" "$runs" "$lossy_mib"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "bench: sizes, rate and runs must be positive numbers" >&2; exit 2; }
done
((runs <= 9)) || { echo "bench: BENCH_RUNS is at most 9" >&2; exit 2; }
[[ $rounds =~ ^[123](,[123])*$ ]] || { echo "bench: BENCH_ROUNDS lists rounds 1, 2 and 3, e.g. \"1,3\"" >&2; exit 2; }
round_on() { [[ ",$rounds," == *",$1,"* ]]; }

log() { printf '%s\n' "$*" >&2; }

# --- What the benchmark needs -------------------------------------------------------------------
install_tools() {
  local missing=()
  command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx)
  command -v aria2c >/dev/null || missing+=(aria2)
  command -v curl >/dev/null || missing+=(curl)
  [[ -x /usr/bin/time ]] || missing+=(time)
  command -v openssl >/dev/null || missing+=(openssl)
  ((${#missing[@]} == 0)) && return
  log "bench: installing ${missing[*]}"
  # Keep the package scripts from starting a system-wide nginx.
  local policy=/usr/sbin/policy-rc.d added_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && added_policy=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  local status=0
  timeout 900 apt-get update -qq && timeout 900 apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null || status=$?
  ((added_policy)) && rm -f "$policy"
  ((status == 0)) || { log "bench: could not install ${missing[*]}"; exit 1; }
}

build_tools() {
  if [[ -x $bin/kvr-fetch && -x $bin/kvr-update-server ]]; then return; fi
  [[ -n ${KVR_BIN_DIR:-} ]] && { log "bench: no kvr-fetch or kvr-update-server in $bin"; exit 1; }
  log "bench: building kvr-fetch and kvr-update-server"
  (cd "$repo" && cmake --preset default >/dev/null &&
    cmake --build build --target kvr-fetch kvr-update-server -j2 >/dev/null)
}

install_tools
build_tools
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

# --- A private working folder; everything started is stopped on the way out ----------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/kvr-bench.XXXXXX")"
chmod 755 "$work"  # nginx workers read the files as an unprivileged user
server_pid=""
run_pid=""  # the measured command while it runs
nginx_pid=""
lossy_nginx_pid=""
# Round 3's namespaces and veth ends: named after this run, so they are ours to remove.
ns_server="kvrb-s-$$"
ns_client="kvrb-c-$$"
veth_server="kvbs$$"
veth_client="kvbc$$"
# The fallback link's tun devices: they live as long as the forwarder holds them open.
tun_server="kvts$$"
tun_client="kvtc$$"
forwarder_pid=""
link_used=""
made_namespaces=0
stop_nginx() {
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
}
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null || true
  stop_nginx "$nginx_pid"
  stop_nginx "$lossy_nginx_pid"
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [[ -n $forwarder_pid ]] && kill "$forwarder_pid" 2>/dev/null && wait "$forwarder_pid" 2>/dev/null || true
  if ((made_namespaces)); then
    ip link del "$veth_server" 2>/dev/null || true  # only while still outside the namespaces
    ip link del "$tun_server" 2>/dev/null || true
    ip link del "$tun_client" 2>/dev/null || true
    ip netns del "$ns_server" 2>/dev/null || true
    ip netns del "$ns_client" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_CACHE_HOME="$work/cache"  # kvr-fetch's own default machine lives there
unset KVR_PREFIX

# --- Files to serve: a repeated random block, written at disk speed ------------------------------
make_file() {  # path MiB
  local path="$1" mib="$2"
  head -c $((1024 * 1024)) /dev/urandom >"$work/block"
  local i
  {
    for ((i = 0; i < mib; i++)); do
      # Each MiB differs from the others in its first bytes, so no two are alike.
      printf '%08d' "$i"
      tail -c +9 "$work/block"
    done
  } >"$path"
  chmod 644 "$path"
}

mkdir -p "$work/www" "$work/out" "$work/nginx/tmp"
log "bench: making the files of rounds $rounds"
big_md5="" throttled_md5="" lossy_md5=""
if round_on 1; then
  make_file "$work/www/big.bin" "$size_mib"
  big_md5="$(md5sum "$work/www/big.bin" | cut -d' ' -f1)"
fi
if round_on 2; then
  make_file "$work/www/throttled.bin" "$throttled_mib"
  throttled_md5="$(md5sum "$work/www/throttled.bin" | cut -d' ' -f1)"
fi
if round_on 3; then
  make_file "$work/www/lossy.bin" "$lossy_mib"
  lossy_md5="$(md5sum "$work/www/lossy.bin" | cut -d' ' -f1)"
fi
big_bytes=$((size_mib * 1024 * 1024))

# --- nginx on a free loopback port ---------------------------------------------------------------
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  return 1
}
nginx_port="$(free_port)"
write_nginx_conf() {  # folder listen-address:port
  mkdir -p "$1/tmp"
  cat >"$1/nginx.conf" <<EOF
worker_processes 2;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 256; }
http {
  log_format bench '\$connection \$request "\$http_range" \$status \$body_bytes_sent';
  access_log $1/access.log bench;
  client_body_temp_path $1/tmp/body;
  proxy_temp_path $1/tmp/proxy;
  fastcgi_temp_path $1/tmp/fastcgi;
  uwsgi_temp_path $1/tmp/uwsgi;
  scgi_temp_path $1/tmp/scgi;
  sendfile on;
  types { application/octet-stream bin; }
  server {
    listen $2;
    root $work/www;
  }
}
EOF
}
big_url="http://127.0.0.1:$nginx_port/big.bin"
if round_on 1; then
  write_nginx_conf "$work/nginx" "127.0.0.1:$nginx_port"
  "$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf"
  for _ in $(seq 1 50); do [[ -s $work/nginx/nginx.pid ]] && break; sleep 0.1; done
  nginx_pid="$(cat "$work/nginx/nginx.pid")"
  for _ in $(seq 1 50); do curl -s -o /dev/null -r 0-0 "$big_url" && break; sleep 0.1; done
fi

# --- The update server with a per-connection rate limit ------------------------------------------
throttled_url=""
if round_on 2; then
  "$bin/kvr-update-server" --root "$work/www" --port 0 --rate "$rate" --log "$work/server.log" \
    >"$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do grep -q 'listening on' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
  server_port="$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/server.out" | grep -o '[0-9]*$')"
  [[ -n $server_port ]] || { log "bench: the update server did not start"; cat "$work/server.out" >&2; exit 1; }
  throttled_url="http://127.0.0.1:$server_port/throttled.bin"
fi

# --- Round 3's link: two namespaces joined by a veth pair, the server's side through netem -------
lossy_url=""
lossy_skip=""
make_lossy_link() {
  if [[ $(id -u) != 0 ]] || ! command -v ip >/dev/null || ! command -v tc >/dev/null; then
    lossy_skip="needs root, ip and tc"
    return
  fi
  made_namespaces=1
  ip netns add "$ns_server" && ip netns add "$ns_client" &&
    ip link add "$veth_server" type veth peer name "$veth_client" &&
    ip link set "$veth_server" netns "$ns_server" && ip link set "$veth_client" netns "$ns_client" &&
    ip -n "$ns_server" addr add 10.77.0.1/24 dev "$veth_server" &&
    ip -n "$ns_client" addr add 10.77.0.2/24 dev "$veth_client" &&
    ip -n "$ns_server" link set lo up && ip -n "$ns_client" link set lo up &&
    ip -n "$ns_server" link set "$veth_server" up && ip -n "$ns_client" link set "$veth_client" up ||
    { lossy_skip="could not make the namespaces and their veth pair"; return; }
  # shellcheck disable=SC2086  # the qdisc and its parameters are words of their own
  if [[ ${BENCH_LINK_FORCE:-} != user ]] &&
    ip netns exec "$ns_server" tc qdisc add dev "$veth_server" root $link 2>"$work/tc.err"; then
    link_used="tc $link on the server's veth end"
  else
    [[ ${BENCH_LINK_FORCE:-} == user ]] || log "bench: tc refused \"$link\": $(head -1 "$work/tc.err"); using the user-space link"
    make_user_link || return 0
  fi
  write_nginx_conf "$work/nginx-lossy" "10.77.0.1:8080"
  ip netns exec "$ns_server" "$nginx_bin" -p "$work/nginx-lossy" -e "$work/nginx-lossy/error.log" \
    -c "$work/nginx-lossy/nginx.conf"
  for _ in $(seq 1 50); do [[ -s $work/nginx-lossy/nginx.pid ]] && break; sleep 0.1; done
  lossy_nginx_pid="$(cat "$work/nginx-lossy/nginx.pid")"
  lossy_url="http://10.77.0.1:8080/lossy.bin"
  for _ in $(seq 1 50); do
    ip netns exec "$ns_client" curl -s -o /dev/null -r 0-0 "$lossy_url" && return
    sleep 0.1
  done
  lossy_skip="nginx did not answer across the link"
}

# The fallback: the veth pair gives way to two tun devices, one in each namespace, with the
# forwarder between them delaying and dropping what the server sends.
make_user_link() {
  if ! command -v python3 >/dev/null || [[ ! -c /dev/net/tun ]]; then
    lossy_skip="no netem, and no python3 or /dev/net/tun for the user-space link"
    return 1
  fi
  ip -n "$ns_server" link del "$veth_server" || { lossy_skip="could not remove the veth pair"; return 1; }
  # shellcheck disable=SC2086  # the link's words are arguments of their own
  python3 "$repo/bench/lossy_link.py" "$tun_server" "$tun_client" $link \
    >"$work/link.out" 2>"$work/link.err" &
  forwarder_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready' "$work/link.out" 2>/dev/null && break
    kill -0 "$forwarder_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^ready' "$work/link.out" 2>/dev/null; then
    lossy_skip="the user-space link did not start: $(head -1 "$work/link.err")"
    return 1
  fi
  ip link set "$tun_server" netns "$ns_server" && ip link set "$tun_client" netns "$ns_client" &&
    ip -n "$ns_server" addr add 10.77.0.1 peer 10.77.0.2 dev "$tun_server" &&
    ip -n "$ns_client" addr add 10.77.0.2 peer 10.77.0.1 dev "$tun_client" &&
    ip -n "$ns_server" link set "$tun_server" up && ip -n "$ns_client" link set "$tun_client" up ||
    { lossy_skip="could not place the user-space link's devices"; return 1; }
  link_used="user-space forwarder (bench/lossy_link.py, seed ${BENCH_LINK_SEED:-1}) with \"$link\" from server to client"
}

# --- One measured run ----------------------------------------------------------------------------
# measure NAME LOG -- command...: appends "wall_seconds max_rss_kib requests md5_ms" to
# $work/NAME.results. The output file is removed before and after.
measure() {
  local name="$1" server_log="$2"
  shift 3
  rm -f "$work/out/"*
  : >>"$server_log"
  local before after start end
  before=$(wc -l <"$server_log")
  start=$(date +%s.%N)
  # In the background and waited for, so that Ctrl-C stops the run at once (timeout has a process
  # group of its own, which the terminal's signal does not reach) and the exit trap ends it.
  timeout "$run_timeout" /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/run.out" 2>"$work/run.err" &
  run_pid=$!
  if ! wait "$run_pid"; then
    run_pid=""
    log "bench: $name failed:"
    tail -n 5 "$work/run.out" "$work/run.err" >&2
    exit 1
  fi
  run_pid=""
  end=$(date +%s.%N)
  sleep 0.2  # the servers write a log line just after each answer
  after=$(wc -l <"$server_log")
  local rss md5_ms
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  md5_ms=$(sed -n 's/^md5 verdict: \([0-9.]*\) ms.*/\1/p' "$work/run.out")
  local connections=-  # nginx logs the serial number of each reply's connection first
  [[ $server_log == */access.log ]] &&
    connections=$(tail -n +$((before + 1)) "$server_log" | head -n $((after - before)) | awk '{print $1}' | sort -u | wc -l)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') $rss $((after - before)) ${md5_ms:--} $connections" >>"$work/$name.results"
  rm -f "$work/out/"*
}

median() {  # column of a results file
  awk -v c="$2" '$c != "-" {print $c}' "$work/$1.results" | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

run_contender() {
  case "$1" in
    kvr4) measure kvr4 "$work/nginx/access.log" -- "$bin/kvr-fetch" "$big_url" "$work/out/big.bin" --parts 4 ;;
    kvr4md5) measure kvr4md5 "$work/nginx/access.log" -- "$bin/kvr-fetch" "$big_url" "$work/out/big.bin" \
      --parts 4 --md5 "$big_md5" --verbose ;;
    aria2) measure aria2 "$work/nginx/access.log" -- aria2c -q -x4 -s4 -k1M --file-allocation=none \
      --allow-overwrite=true -d "$work/out" -o big.bin "$big_url" ;;
    curl) measure curl "$work/nginx/access.log" -- curl -s -f -o "$work/out/big.bin" "$big_url" ;;
    md5only) measure md5only "$work/nginx/access.log" -- openssl md5 "$work/www/big.bin" ;;
    t4) measure t4 "$work/server.log" -- "$bin/kvr-fetch" "$throttled_url" "$work/out/t.bin" --parts 4 \
      --md5 "$throttled_md5" --verbose ;;
    t1) measure t1 "$work/server.log" -- "$bin/kvr-fetch" "$throttled_url" "$work/out/t.bin" --parts 1 \
      --md5 "$throttled_md5" --verbose ;;
    l4) measure l4 "$work/nginx-lossy/access.log" -- ip netns exec "$ns_client" "$bin/kvr-fetch" \
      "$lossy_url" "$work/out/l.bin" --parts 4 --md5 "$lossy_md5" --verbose ;;
    laria2) measure laria2 "$work/nginx-lossy/access.log" -- ip netns exec "$ns_client" aria2c -q \
      -x4 -s4 -k1M --file-allocation=none --allow-overwrite=true -d "$work/out" -o l.bin "$lossy_url" ;;
    lcurl) measure lcurl "$work/nginx-lossy/access.log" -- ip netns exec "$ns_client" curl -s -f \
      -o "$work/out/l.bin" "$lossy_url" ;;
  esac
}

full=(kvr4 kvr4md5 aria2 curl md5only)
for ((r = 0; r < runs; r++)); do
  round_on 1 || break
  log "bench: round 1, run $((r + 1)) of $runs"
  for ((i = 0; i < ${#full[@]}; i++)); do run_contender "${full[(i + r) % ${#full[@]}]}"; done
done
throttled=(t4 t1)
for ((r = 0; r < runs; r++)); do
  round_on 2 || break
  log "bench: round 2, run $((r + 1)) of $runs"
  for ((i = 0; i < 2; i++)); do run_contender "${throttled[(i + r) % 2]}"; done
done
if round_on 3; then
  make_lossy_link
  [[ -z $lossy_skip ]] && log "bench: round 3 link: $link_used"
else
  lossy_skip="not asked for (BENCH_ROUNDS=$rounds)"
fi
if [[ -z $lossy_skip ]]; then
  lossy=(l4 laria2 lcurl)
  for ((r = 0; r < runs; r++)); do
    log "bench: round 3, run $((r + 1)) of $runs"
    for ((i = 0; i < ${#lossy[@]}; i++)); do run_contender "${lossy[(i + r) % ${#lossy[@]}]}"; done
  done
  if [[ -n $forwarder_pid ]]; then  # its counts, written as it stops, go in the report
    kill "$forwarder_pid" 2>/dev/null && wait "$forwarder_pid" 2>/dev/null || true
    forwarder_pid=""
  fi
else
  log "bench: round 3 skipped: $lossy_skip"
fi

# --- Report --------------------------------------------------------------------------------------
row() {  # name label
  local wall rss req md5 conn
  wall=$(median "$1" 1)
  rss=$(median "$1" 2)
  req=$(median "$1" 3)
  md5=$(median "$1" 4)
  conn=$(median "$1" 5)
  printf '%-34s %9.2f s %10.1f MiB %9s %12s %12s\n' "$2" "$wall" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$req" "$md5" "$conn"
}
ratio() { awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" 'BEGIN {printf "%.2f", a / b}'; }

if round_on 1; then
  echo
  echo "Round 1: ${size_mib} MiB from nginx on loopback, median of $runs runs"
  printf '%-34s %11s %14s %9s %12s %12s\n' "" "wall" "peak RSS" "requests" "MD5 verdict" "connections"
  row kvr4 "kvr-fetch --parts 4"
  row kvr4md5 "kvr-fetch --parts 4 --md5"
  row aria2 "aria2c -x4 -s4 -k1M"
  row curl "curl (one stream)"
  row md5only "MD5 alone (openssl, cached file)"
  echo "  wall time kvr-fetch / aria2c: $(ratio kvr4 aria2)   kvr-fetch / curl: $(ratio kvr4 curl)"
  echo "  wall time kvr-fetch --md5 / curl: $(ratio kvr4md5 curl)   MD5 alone / curl: $(ratio md5only curl)" \
    "  kvr-fetch --md5 / MD5 alone: $(ratio kvr4md5 md5only)"
  echo "  throughput kvr-fetch --parts 4: $(awk -v n="$big_bytes" -v t="$(median kvr4 1)" 'BEGIN {printf "%.0f", n / 1048576 / t}') MiB/s"
fi
if round_on 2; then
  echo
  echo "Round 2: ${throttled_mib} MiB from kvr-update-server at $rate bytes/s per connection, median of $runs runs"
  printf '%-34s %11s %14s %9s %12s %12s\n' "" "wall" "peak RSS" "requests" "MD5 verdict" "connections"
  row t4 "kvr-fetch --parts 4 --md5"
  row t1 "kvr-fetch --parts 1 --md5"
  echo "  wall time 1 part / 4 parts: $(ratio t1 t4)"
fi
echo
if [[ -z $lossy_skip ]]; then
  echo "Round 3: ${lossy_mib} MiB over a link of \"$link\" (server to client), median of $runs runs"
  echo "  link: $link_used"
  if [[ -s $work/link.err ]]; then
    awk '/^lossy_link: forwarded/ {
      for (i = 2; i < NF; i += 2) n[$i] = $(i + 1)
      sent = n["forwarded"] + n["lost"] + n["overflow"]
      printf "  link counts: %d packets server to client, %d lost (%.2f %%), %d over the limit, %d client to server\n",
        sent, n["lost"], sent ? 100 * n["lost"] / sent : 0, n["overflow"], n["returned"]
    }' "$work/link.err"
  fi
  printf '%-34s %11s %14s %9s %12s %12s\n' "" "wall" "peak RSS" "requests" "MD5 verdict" "connections"
  row l4 "kvr-fetch --parts 4 --md5"
  row laria2 "aria2c -x4 -s4 -k1M"
  row lcurl "curl (one stream)"
  echo "  wall time kvr-fetch / aria2c: $(ratio l4 laria2)   kvr-fetch / curl: $(ratio l4 lcurl)"
else
  echo "Round 3 (long lossy link) skipped: $lossy_skip"
fi
echo "  (MD5 verdict: milliseconds from the last byte to the verdict)"
