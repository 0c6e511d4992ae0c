#!/usr/bin/env bash
# Download benchmark of kvr-fetch (the installer's download controller and transfer engine).
#
#   bash bench/download.sh
#
# Round 1, full speed: a file served by nginx on loopback, fetched in turn (the order rotates each
# run) by kvr-fetch --parts 4, kvr-fetch --parts 4 --md5 (download and verify),
# aria2c -x4 -s4 -k1M --file-allocation=none, and curl (one stream).
# Round 2, throttled: kvr-update-server with a rate limit, kvr-fetch with 4 parts against 1
# part, both verifying the MD5. The server limits each reply (after a first burst of a tenth of
# the rate), not each connection, so a transfer cut into segments of about a burst each is barely
# held back; compare this round only where both sides make one request per connection.
# For each: median wall time, median peak memory (max RSS from /usr/bin/time -v), requests made
# (from the server's log); the ratios; and kvr-fetch's MD5 verdict latency after the last byte.
#
# Environment:
#   BENCH_SIZE_MIB       size of the round-1 file in MiB (default 1024)
#   BENCH_THROTTLED_MIB  size of the round-2 file in MiB (default 96)
#   BENCH_RATE           round-2 limit per connection in bytes/s (default 8000000)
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
bin="${KVR_BIN_DIR:-$repo/build/bin}"
run_timeout=600

for n in "$size_mib" "$throttled_mib" "$rate" "$runs"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "bench: sizes, rate and runs must be positive numbers" >&2; exit 2; }
done
((runs <= 9)) || { echo "bench: BENCH_RUNS is at most 9" >&2; exit 2; }

log() { printf '%s\n' "$*" >&2; }

# --- What the benchmark needs -------------------------------------------------------------------
install_tools() {
  local missing=()
  command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx)
  command -v aria2c >/dev/null || missing+=(aria2)
  command -v curl >/dev/null || missing+=(curl)
  [[ -x /usr/bin/time ]] || missing+=(time)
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
nginx_pid=""
cleanup() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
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
log "bench: making a ${size_mib} MiB file and a ${throttled_mib} MiB file"
make_file "$work/www/big.bin" "$size_mib"
make_file "$work/www/throttled.bin" "$throttled_mib"
big_md5="$(md5sum "$work/www/big.bin" | cut -d' ' -f1)"
throttled_md5="$(md5sum "$work/www/throttled.bin" | cut -d' ' -f1)"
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
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  log_format bench '\$request "\$http_range" \$status \$body_bytes_sent';
  access_log $work/nginx/access.log bench;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  sendfile on;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
EOF
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf"
for _ in $(seq 1 50); do [[ -s $work/nginx/nginx.pid ]] && break; sleep 0.1; done
nginx_pid="$(cat "$work/nginx/nginx.pid")"
big_url="http://127.0.0.1:$nginx_port/big.bin"
for _ in $(seq 1 50); do curl -s -o /dev/null -r 0-0 "$big_url" && break; sleep 0.1; done

# --- The update server with a per-connection rate limit ------------------------------------------
"$bin/kvr-update-server" --root "$work/www" --port 0 --rate "$rate" --log "$work/server.log" \
  >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q 'listening on' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
server_port="$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/server.out" | grep -o '[0-9]*$')"
[[ -n $server_port ]] || { log "bench: the update server did not start"; cat "$work/server.out" >&2; exit 1; }
throttled_url="http://127.0.0.1:$server_port/throttled.bin"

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
  if ! timeout "$run_timeout" /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/run.out" 2>"$work/run.err"; then
    log "bench: $name failed:"
    tail -5 "$work/run.out" "$work/run.err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  sleep 0.2  # the servers write a log line just after each answer
  after=$(wc -l <"$server_log")
  local rss md5_ms
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  md5_ms=$(sed -n 's/^md5 verdict: \([0-9.]*\) ms.*/\1/p' "$work/run.out")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') $rss $((after - before)) ${md5_ms:--}" >>"$work/$name.results"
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
    t4) measure t4 "$work/server.log" -- "$bin/kvr-fetch" "$throttled_url" "$work/out/t.bin" --parts 4 \
      --md5 "$throttled_md5" --verbose ;;
    t1) measure t1 "$work/server.log" -- "$bin/kvr-fetch" "$throttled_url" "$work/out/t.bin" --parts 1 \
      --md5 "$throttled_md5" --verbose ;;
  esac
}

full=(kvr4 kvr4md5 aria2 curl)
for ((r = 0; r < runs; r++)); do
  log "bench: round 1, run $((r + 1)) of $runs"
  for ((i = 0; i < ${#full[@]}; i++)); do run_contender "${full[(i + r) % ${#full[@]}]}"; done
done
throttled=(t4 t1)
for ((r = 0; r < runs; r++)); do
  log "bench: round 2, run $((r + 1)) of $runs"
  for ((i = 0; i < 2; i++)); do run_contender "${throttled[(i + r) % 2]}"; done
done

# --- Report --------------------------------------------------------------------------------------
row() {  # name label
  local wall rss req md5
  wall=$(median "$1" 1)
  rss=$(median "$1" 2)
  req=$(median "$1" 3)
  md5=$(median "$1" 4)
  printf '%-34s %9.2f s %10.1f MiB %9s %12s\n' "$2" "$wall" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$req" "$md5"
}
ratio() { awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" 'BEGIN {printf "%.2f", a / b}'; }

echo
echo "Round 1: ${size_mib} MiB from nginx on loopback, median of $runs runs"
printf '%-34s %11s %14s %9s %12s\n' "" "wall" "peak RSS" "requests" "MD5 verdict"
row kvr4 "kvr-fetch --parts 4"
row kvr4md5 "kvr-fetch --parts 4 --md5"
row aria2 "aria2c -x4 -s4 -k1M"
row curl "curl (one stream)"
echo "  wall time kvr-fetch / aria2c: $(ratio kvr4 aria2)   kvr-fetch / curl: $(ratio kvr4 curl)"
echo "  throughput kvr-fetch --parts 4: $(awk -v n="$big_bytes" -v t="$(median kvr4 1)" 'BEGIN {printf "%.0f", n / 1048576 / t}') MiB/s"
echo
echo "Round 2: ${throttled_mib} MiB from kvr-update-server at $rate bytes/s per connection, median of $runs runs"
printf '%-34s %11s %14s %9s %12s\n' "" "wall" "peak RSS" "requests" "MD5 verdict"
row t4 "kvr-fetch --parts 4 --md5"
row t1 "kvr-fetch --parts 1 --md5"
echo "  wall time 1 part / 4 parts: $(ratio t1 t4)   (the limit applies per reply, not per connection)"
echo "  (MD5 verdict: milliseconds from the last byte to the verdict)"
