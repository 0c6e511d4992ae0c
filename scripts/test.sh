#!/usr/bin/env bash
# Installs what is missing, builds the optimised and the sanitizer presets, runs every test under
# CTest in both, then builds the libFuzzer targets with clang and runs each one briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

# A compiler cache shared by every clone on this machine: paths are taken relative to the clone.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
fi
fuzz_seconds=${KVR_FUZZ_SECONDS:-10}

for preset in default asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
for preset in default asan; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done

# The Windows build of the core, cross-compiled with mingw-w64; its tests run under Wine. The
# Wine prefix is made before the build, whose test discovery already runs the programs.
echo "== windows (win64)"
export WINEDEBUG=${WINEDEBUG:--all}
# Wine turns every shortcut a test writes into a menu entry of the host, in the background, and
# that helper keeps the test's folder busy past its end: the tests want plain files.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
win_start=$(date +%s)
# One Wine server for the whole run: left to itself it exits whenever its last program ends, and
# a test program that starts in that moment loses its connection to it. It must be the first
# one: a persistent server is refused while another (say, one a wineboot started) still runs.
wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
"$wine_server" -k >/dev/null 2>&1 || true
"$wine_server" -w >/dev/null 2>&1 || true
mkdir -p "${WINEPREFIX:-$HOME/.wine}"  # the server belongs to a prefix folder that exists
if ! "$wine_server" -p >/dev/null 2>&1; then
  echo "warning: no persistent Wine server; test programs may lose their connection to it"
fi
"$wine_loader" wineboot --init >/dev/null 2>&1 || true
cmake --preset win64 >/dev/null
if cmake --build --preset win64 -j "$jobs"; then
  # Now and then Wine fails to start a program at all (no line of output, under a hundredth
  # of a second); such a test is run once more. A test that fails in its own right fails twice.
  # The window's tests need a display, which Wine's null display driver does not give (it
  # makes no windows): the run gets a virtual one unless there is a display already.
  display_wrap=()
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    display_wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
  fi
  "${display_wrap[@]}" ctest --preset win64 -j "$jobs" --repeat until-pass:2 || status=1
else
  status=1
fi
"$wine_server" -k >/dev/null 2>&1 || true
echo "windows build and tests: $(( $(date +%s) - win_start ))s"

echo "== fuzz targets (${fuzz_seconds}s each)"
cmake --preset fuzz >/dev/null
if cmake --build --preset fuzz --target help | grep -q '^fuzz_all'; then
  cmake --build --preset fuzz -j "$jobs" --target fuzz_all
  for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target"); name=${name#fuzz_}
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    if ! "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        "$corpus" >"build-fuzz/$name.log" 2>&1; then
      echo "fuzz target $name failed:"; tail -40 "build-fuzz/$name.log"; status=1
    else
      echo "fuzz target $name: ok"
    fi
    rm -rf "$corpus"
  done
fi
exit $status
