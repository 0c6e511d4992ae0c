#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a layer it may not use. The table is the one of
# docs/architecture.md ("Layers and include directions"); keep the two in step.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]=""
  [platform]="base"
  [package]="base platform"
  [net]="base platform"
  [i18n]="base platform"
  [install]="base platform package net i18n"
  [stats]="base platform package net"
  [offers]="base platform package net i18n install stats"
  [app]="base platform package net i18n install stats offers"
  [ui]="base platform package net i18n install stats offers app"
)

status=0
while IFS= read -r file; do
  layer=${file#src/}
  layer=${layer%%/*}
  [ -n "${allowed[$layer]+set}" ] || continue  # src/main.cpp composes everything
  while IFS=: read -r line used; do
    if [ "$used" != "$layer" ] && [[ " ${allowed[$layer]} " != *" $used "* ]]; then
      echo "$file:$line: $layer may not include $used/ (docs/architecture.md)"
      status=1
    fi
  done < <(grep -noE '^#include "[a-z0-9_]+/' "$file" | sed -E 's/^([0-9]+):#include "([a-z0-9_]+)\//\1:\2/')
  # The machine backends are known to the platform layer alone; the layers above see machine.h.
  if [ "$layer" != platform ] && grep -nE '^#include "platform/(posix|win32)/' "$file" >/dev/null; then
    echo "$file: only src/platform/ and the composition root may include a machine backend"
    status=1
  fi
  # The core is toolkit-free: only the views know Qt.
  if [ "$layer" != ui ] && grep -nE '^#include <Q[A-Za-z]' "$file" >/dev/null; then
    echo "$file: only src/ui/ may use the GUI toolkit"
    status=1
  fi
done < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ $status -eq 0 ]; then
  echo "layering: every include of src/ follows docs/architecture.md"
fi
exit $status
