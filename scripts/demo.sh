#!/usr/bin/env bash
# The installer from start to end on this machine: builds what is missing, prepares a demo
# machine prefix and a local update server that serves the download-info file and the demo
# setup, points the machine's built-in host names at it, runs the installer and shows where the
# product went, the log and the registry marks.
#
#   bash scripts/demo.sh            # a fresh temporary prefix (kept for inspection)
#   KVR_PREFIX=/some/dir bash scripts/demo.sh
#   KVR_BUILD_DIR=build-x bash scripts/demo.sh   # use another configured build folder
#   bash scripts/demo.sh --windows  # the Windows programs under Wine (build-win64 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The Windows programs under Wine. Where the Windows build has the installer, kvr-installer.exe
# /silent fetches the download-info file and the demo setup from a local update server (the Linux
# build's, on the host's loopback, named by the download folder's test file), verifies the setup
# and runs it; otherwise the demo setup runs by itself with the line the installer composes. The
# product goes into a fresh folder of Wine's machine, and what it left is shown: the files, the
# registry marks (in Wine's own registry), the desktop icon and the taskbar pin. They stay for
# inspection (the next run writes the marks again).
if [ "${1:-}" = --windows ]; then
  build=${KVR_BUILD_DIR:-build-win64}
  if [ "$build" = build-win64 ]; then
    bash scripts/setup.sh >/dev/null
    [ -f build-win64/build.ninja ] || cmake --preset win64 >/dev/null
  fi
  installer=
  if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^kvr-installer:'; then installer=1; fi
  cmake --build "$build" --target kvr-demo-setup ${installer:+kvr-installer} -j "$(nproc)"
  bin=$root/$build/bin
  export WINEDEBUG=${WINEDEBUG:--all}
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  "$wine" wineboot --init >/dev/null 2>&1 || true
  win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }
  folder=$(mktemp -d /tmp/kvr-demo-win-XXXXXX)
  dir="$(win winepath -w "$folder")\\Kelvra Screen Recorder\\"
  export KVR_DEMO_SETUP_RECORD=$folder/setup-record.ini
  export KVR_DEMO_PRODUCT_RECORD=$folder/product-record.ini
  uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra Screen Recorder_is1'

  # As the installer does before each run: an earlier mark must not pass for this one.
  win reg delete 'HKCU\Software\Kelvra Screen Recorder' /v InstallFinished /f >/dev/null || true
  status=0
  if [ -n "$installer" ]; then
    linux_build=${KVR_LINUX_BUILD_DIR:-build}
    if [ "$linux_build" = build ]; then
      [ -f build/build.ninja ] || cmake --preset default >/dev/null
    fi
    cmake --build "$linux_build" --target kvr-update-server -j "$(nproc)"
    mkdir -p "$folder/server/info" "$folder/server/dl"
    cp "$bin/KVR_Setup.exe" "$folder/server/dl/KVR_Setup.exe"
    "$root/$linux_build/bin/kvr-update-server" --root "$folder/server" --port 0 --bind 127.0.0.1 \
      --log "$folder/requests.log" >"$folder/server.out" 2>"$folder/server.err" &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true' EXIT INT TERM
    port=
    for _ in $(seq 1 100); do
      port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$folder/server.out" 2>/dev/null | head -n 1)
      [ -n "$port" ] && break
      sleep 0.1
    done
    if [ -z "$port" ]; then
      echo "demo: the update server did not start:" >&2
      cat "$folder/server.err" >&2
      exit 1
    fi
    md5=$(md5sum "$bin/KVR_Setup.exe" | cut -d' ' -f1)
    printf '[Option]\r\nMD5=%s\r\nURL=http://127.0.0.1:%s/dl/KVR_Setup.exe\r\n' "$md5" "$port" \
      >"$folder/server/info/dl-info.upt"
    # The download folder's test file points the download-info fetch at the server; the
    # uninstall key names the fresh folder as an earlier installation's, which the installer keeps.
    downloads=$(win winepath -u "$(win cmd /c echo %ProgramData%)\\Kelvra Screen Recorder\\Downloader")
    mkdir -p "$downloads"
    printf '[Test]\r\nSPT_URL=http://127.0.0.1:%s/info/dl-info.upt\r\n' "$port" >"$downloads/test.ini"
    win reg add "$uninstall" /v InstallLocation /t REG_SZ /d "$dir" /f /reg:32 >/dev/null
    echo "update server: http://127.0.0.1:$port (named by $downloads/test.ini)"
    if [ -n "${DISPLAY:-}" ] && [ -z "${KVR_DEMO_SILENT:-}" ]; then
      # With a display the installer shows its window: "Install Now", then "Run Now" or close it.
      echo "running under Wine: kvr-installer.exe (its window is on your display; KVR_DEMO_SILENT=1 runs /silent)"
      "$wine" "$bin/kvr-installer.exe" || status=$?
    else
      echo "running under Wine: kvr-installer.exe /silent /norestart"
      "$wine" "$bin/kvr-installer.exe" /silent /norestart || status=$?
    fi
    rm -f "$downloads/test.ini"
    echo
    echo "installer exit code: $status"
    echo "server requests:"
    sed 's/^/  /' "$folder/requests.log"
  else
    echo "running under Wine: KVR_Setup.exe /VERYSILENT /DIR=\"$dir\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"desktopicon\" /CreateTaskbar /DoNotWirteInsur"
    "$wine" "$bin/KVR_Setup.exe" /VERYSILENT "/DIR=$dir" /UNINSTALL /INSTALLER /NORESTART \
      /TASKS=desktopicon /CreateTaskbar /DoNotWirteInsur || status=$?
    echo
    echo "setup exit code: $status"
  fi
  echo "what the setup read:"
  sed 's/^/  /' "$KVR_DEMO_SETUP_RECORD"
  echo "product folder: $dir"
  echo "  (on this system: $folder/Kelvra Screen Recorder)"
  ls -l "$folder/Kelvra Screen Recorder" 2>/dev/null | sed 's/^/  /' || echo "  (missing)"
  echo "registry marks:"
  for key in 'HKCU\Software\Kelvra Screen Recorder' "$uninstall"; do
    win reg query "$key" /reg:32 | sed '/^$/d; s/^/  /' | grep . || echo "  $key (missing)"
  done
  echo "links:"
  profile=$(win cmd /c echo %USERPROFILE%)
  appdata=$(win cmd /c echo %APPDATA%)
  for link in "$profile\\Desktop\\Kelvra Screen Recorder.lnk" \
              "$appdata\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\Kelvra Screen Recorder.lnk"; do
    if [ -f "$(win winepath -u "$link")" ]; then echo "  $link"; else echo "  $link (missing)"; fi
  done
  exit "$status"
fi

build=${KVR_BUILD_DIR:-build}
if [ "$build" = build ]; then
  bash scripts/setup.sh >/dev/null
  [ -f build/build.ninja ] || cmake --preset default >/dev/null
fi
cmake --build "$build" --target kvr-installer kvr-update-server kvr-demo-setup kvr-reg kvr-offer-pack \
  -j "$(nproc)"
bin=$root/$build/bin

export KVR_PREFIX=${KVR_PREFIX:-$(mktemp -d /tmp/kvr-demo-XXXXXX)}
work=$(mktemp -d /tmp/kvr-demo-server-XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The server's folder: the download-info file naming the demo setup, and the setup.
mkdir -p "$work/root/infofiles/kvr/rmd" "$work/root/dl"
cp "$bin/KVR_Setup.exe" "$work/root/dl/KVR_Setup.exe"
md5=$(md5sum "$work/root/dl/KVR_Setup.exe" | cut -d' ' -f1)
printf '[Option]\r\nMD5=%s\r\nURL=http://download.kelvra.com/dl/KVR_Setup.exe\r\n' "$md5" \
  >"$work/root/infofiles/kvr/rmd/dl-info.upt"

# The offers: the demo set, packed into the archive the installer fetches while its loading window
# shows; an accepted offer is handed to the demo offer downloader, which notes its command line.
"$bin/kvr-offer-pack" "$root/resources/demo-offers/offers.json" --out "$work/root/infofiles/kvr/rmd" \
  --base-url http://update.kelvra.com/infofiles/kvr/rmd >/dev/null
export KVR_DEMO_OFFERS_RECORD=$KVR_PREFIX/offer-hand-over.txt

"$bin/kvr-update-server" --root "$work/root" --port 0 --log "$work/requests.log" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.out" 2>/dev/null | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: the update server did not start:" >&2
  cat "$work/server.err" >&2
  exit 1
fi

# The machine: created on first use; its hosts map sends the built-in names to the server.
"$bin/kvr-reg" query 'HKCU\Software' >/dev/null
ini=$KVR_PREFIX/machine.ini
sed -i '/^update\.kelvra\.com/d; /^download\.kelvra\.com/d' "$ini"
sed -i "/^\[Hosts\]/a update.kelvra.com=127.0.0.1:$port\ndownload.kelvra.com=127.0.0.1:$port" "$ini"

echo "demo machine prefix: $KVR_PREFIX"
echo "update server:       http://127.0.0.1:$port (update.kelvra.com, download.kelvra.com)"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KVR_DEMO_SILENT:-}" ]; then
  # With a display the installer shows its window: "Install Now", then "Run Now" or close it.
  echo "running: kvr-installer (its window is on your display; KVR_DEMO_SILENT=1 runs /silent)"
  "$bin/kvr-installer" || status=$?
else
  echo "running: kvr-installer /silent"
  "$bin/kvr-installer" /silent || status=$?
fi

reg() { "$bin/kvr-reg" query "$@" 2>/dev/null || echo "    (missing)"; }
echo
echo "installer exit code: $status"
location=$("$bin/kvr-reg" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra Screen Recorder_is1' \
  /v InstallLocation /reg:32 2>/dev/null | sed -n 's/.*REG_SZ *//p' | tr -d '\r')
if [ -n "$location" ]; then
  echo "product installed in: $location"
  product=$(find "$KVR_PREFIX" -name Kelrec.exe -print -quit)
  echo "  (on this system:    ${product:-not found})"
else
  echo "product: not installed"
  status=1
fi
log=$(find "$KVR_PREFIX" -name VDXInstaller_Downloader.log -print -quit)
echo "installer log: ${log:-none}"
[ -n "$log" ] && iconv -f UTF-16 -t UTF-8 "$log" | tr -d "\r" | sed "s/^/  /"
echo "registry marks:"
reg 'HKCU\Software\Kelvra Screen Recorder' /v InstallFinished
reg 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra Screen Recorder_is1' /reg:32
reg 'HKLM\SOFTWARE\Kelvra Screen Recorder' /reg:32
echo "offers handed over:"
if [ -f "$KVR_DEMO_OFFERS_RECORD" ]; then sed 's/^/  /' "$KVR_DEMO_OFFERS_RECORD"; else echo "  (none)"; fi
echo "server requests:"
sed 's/^/  /' "$work/requests.log"
exit "$status"
