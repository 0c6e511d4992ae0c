#!/usr/bin/env bash
# The installer's main job on its embedded default: builds what is missing and runs it against
# the local update server and the demo product in a demo machine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

export KVR_PREFIX=${KVR_PREFIX:-$(mktemp -d /tmp/kvr-demo-XXXXXX)}
echo "demo machine prefix: $KVR_PREFIX"
if [ -x build/bin/kvr-reg ]; then
  build/bin/kvr-reg add 'HKLM\SOFTWARE\Kelvra Screen Recorder' /v aff /t REG_DWORD /d 1 /reg:32 /f
  build/bin/kvr-reg query 'HKLM\SOFTWARE\Wow6432Node\Kelvra Screen Recorder' /reg:64
fi
