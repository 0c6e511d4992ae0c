#!/usr/bin/env bash
# Start-up and idle cost of the installer window, offscreen.
#
#   bash bench/startup.sh
#
# 1. Time from start to the first window on show (the loading window), to the main window (after
#    the loading window's one-second wait and the offer fetch, which finds no server here), and
#    the peak memory (max RSS from /usr/bin/time), medians of BENCH_RUNS runs. The times come
#    from the installer's own marks ("kvr-bench loading|main <epoch ms>" on standard error while
#    KVR_BENCH is set) against the moment just before it was started.
# 2. CPU used while the window waits for a setup run: an install-only run of a setup that sleeps
#    BENCH_SETUP_SECONDS; CPU time (user + system) over wall time, for the whole run and for the
#    wait alone (the setup reads the installer's CPU time when it starts and ends).
#
# Environment:
#   BENCH_RUNS            runs of the start-up (default 5, at most 9)
#   BENCH_SETUP_SECONDS   how long the setup runs (default 5)
#   KVR_BIN_DIR           where kvr-installer is (default build/bin; built with the default
#                         preset when missing)
# Every run uses a fresh temporary machine prefix, removed at the end.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${BENCH_RUNS:-5}"
setup_seconds="${BENCH_SETUP_SECONDS:-5}"
bin="${KVR_BIN_DIR:-$repo/build/bin}"
if [ ! -x "$bin/kvr-installer" ]; then
  (cd "$repo" && { [ -f build/build.ninja ] || cmake --preset default >/dev/null; } &&
    cmake --build build --target kvr-installer >/dev/null)
fi
[ "$runs" -ge 1 ] && [ "$runs" -le 9 ] || { echo "BENCH_RUNS must be 1 to 9" >&2; exit 2; }

work=$(mktemp -d /tmp/kvr-bench-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
export QT_QPA_PLATFORM=offscreen KVR_NO_WINDOW= KVR_TEST_HOLD_MUTEX=

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# 1. Start-up.
: >"$work/elapsed"
: >"$work/loading"
: >"$work/main"
: >"$work/rss"
for i in $(seq 1 "$runs"); do
  export KVR_PREFIX="$work/machine-$i"
  start=$(date +%s%3N)
  timeout 60 /usr/bin/time -f "%e %M" -o "$work/time" env KVR_BENCH=shown \
    "$bin/kvr-installer" >/dev/null 2>"$work/marks" || true
  read -r elapsed rss < <(tail -n 1 "$work/time")
  echo "$elapsed" >>"$work/elapsed"
  echo "$rss" >>"$work/rss"
  for what in loading main; do
    awk -v w="$what" -v s="$start" '$1 == "kvr-bench" && $2 == w { print $3 - s; exit }' \
      "$work/marks" >>"$work/$what"
  done
done
echo "start to loading window shown: median $(median <"$work/loading") ms over $runs runs"
echo "start to main window shown:    median $(median <"$work/main") ms"
echo "start to end of run:           median $(median <"$work/elapsed") s"
echo "peak memory (max RSS):         median $(median <"$work/rss") KiB"

# 2. Waiting for a setup run.
export KVR_PREFIX="$work/machine-setup"
mkdir -p "$work/setups"
# The setup notes the installer's CPU time (user + system, in clock ticks) when it starts and
# when it ends, so that the wait alone is measured, without the start-up.
cat >"$work/setups/setup.exe" <<EOF
#!/bin/sh
p=\$PPID
while [ "\$p" -gt 1 ] && [ "\$(cat /proc/\$p/comm)" != kvr-installer ]; do
  p=\$(awk '{ print \$4 }' /proc/\$p/stat)
done
awk '{ print \$14 + \$15 }' /proc/\$p/stat >"$work/ticks"
sleep $setup_seconds
awk '{ print \$14 + \$15 }' /proc/\$p/stat >>"$work/ticks"
EOF
chmod +x "$work/setups/setup.exe"
timeout $((setup_seconds + 60)) /usr/bin/time -f "%U %S %e" -o "$work/time" \
  env KVR_BENCH=install "$bin/kvr-installer" /InnoSetup "$work/setups/setup.exe" >/dev/null 2>&1 ||
  true
read -r user system elapsed <"$work/time"
awk -v u="$user" -v s="$system" -v e="$elapsed" 'BEGIN {
  printf "setup run of %.1f s: CPU %.2f s (user %.2f, system %.2f), %.1f %% of one core\n",
    e, u + s, u, s, (e > 0 ? 100 * (u + s) / e : 0) }'
if [ -s "$work/ticks" ]; then
  awk -v hz="$(getconf CLK_TCK)" -v secs="$setup_seconds" 'NR == 1 { a = $1 } NR == 2 { b = $1 }
    END { printf "while the window waits for the setup (%d s): CPU %.2f s, %.1f %% of one core\n",
      secs, (b - a) / hz, 100 * (b - a) / hz / secs }' "$work/ticks"
fi
