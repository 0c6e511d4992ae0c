#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a layer it may not use. The table is the one of
# docs/architecture.md ("Layers and include directions"); keep the two in step.
set -euo pipefail
cd "$(dirname "$0")/.."

# One pass over every include line of src/: "file:line:#include ...".
grep -rnE --include='*.h' --include='*.cpp' '^#(include ["<]|[ \t]*(if|ifdef|ifndef|elif)[ \t])' src | awk -F: '
BEGIN {
  allowed["base"] = ""
  allowed["platform"] = "base"
  allowed["package"] = "base platform"
  allowed["net"] = "base platform"
  allowed["i18n"] = "base platform"
  allowed["install"] = "base platform package net i18n"
  allowed["stats"] = "base platform package net"
  allowed["offers"] = "base platform package net i18n install stats"
  allowed["app"] = "base platform package net i18n install stats offers"
  allowed["ui"] = "base platform package net i18n install stats offers app"
  allowed["ui_win32"] = "base platform package net i18n install stats offers app"
  # The rooms of src/net/, bottom to top.
  rooms["http"] = ""
  rooms["hosts"] = "http"
  rooms["engine"] = "http"
  rooms["download"] = "http hosts engine"
  status = 0
}
{
  file = $1; line = $2; text = $0
  sub(/^[^:]*:[^:]*:/, "", text)
  split(file, path, "/")
  layer = path[2]
  if (!(layer in allowed)) next  # src/main.cpp composes everything
  if (match(text, /^#include "[a-z0-9_]+\//)) {
    used = substr(text, 11, RLENGTH - 11)
    if (used != layer && index(" " allowed[layer] " ", " " used " ") == 0) {
      print file ":" line ": " layer " may not include " used "/ (docs/architecture.md)"
      status = 1
    }
    # Inside src/net/ a room uses only the rooms below it, so the rooms never form a cycle.
    if (layer == "net" && used == "net" && match(text, /^#include "net\/[a-z]+\//)) {
      room = path[3]
      usedRoom = substr(text, 15, RLENGTH - 15)
      if (room != usedRoom && index(" " rooms[room] " ", " " usedRoom " ") == 0) {
        print file ":" line ": net/" room "/ may not include net/" usedRoom "/ (docs/architecture.md)"
        status = 1
      }
    }
    # The machine backends are known to the platform layer alone; the layers above see machine.h.
    if (layer != "platform" && text ~ /^#include "platform\/(posix|win32)\//) {
      print file ":" line ": only src/platform/ and the composition root include a machine backend"
      status = 1
    }
  }
  # System headers stay in the system folders (posix/, win32/) behind the small faces of base/;
  # the window room on the Windows API is such a folder for the Windows headers.
  if (file !~ /\/(posix|win32)\// && !(layer == "ui_win32" && text ~ /^#include <windows\.h>/) && text ~ /^#include <(unistd|fcntl|iconv|cxxabi|dirent|windows|locale)\.h>|^#include <sys\//) {
    print file ":" line ": system headers belong in a posix/ or win32/ folder"
    status = 1
  }
  # The system is picked by the build, never by a condition in the code above the system folders.
  if (file !~ /\/(posix|win32)\// && text ~ /^#[ \t]*(if|ifdef|ifndef|elif)[ \t].*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__)/) {
    print file ":" line ": the system is chosen by the build (posix/, win32/ folders), not by #if"
    status = 1
  }
  # The GUI parts of the Windows API belong to the Win32 window room alone; the shell
  # interfaces to it and to the machine backend (shell links, opening a URL).
  if (layer != "ui_win32" && text ~ /^#include <(commctrl|windowsx|wincodec|uxtheme|dwmapi|richedit|gdiplus)\.h>/) {
    print file ":" line ": only src/ui_win32/ may use the GUI parts of the Windows API"
    status = 1
  }
  if (layer != "ui_win32" && file !~ /^src\/platform\/win32\// && text ~ /^#include <(shobjidl|shellapi|shlobj)\.h>/) {
    print file ":" line ": the shell interfaces belong to src/ui_win32/ and src/platform/win32/"
    status = 1
  }
  # The core is toolkit-free: only the views know Qt.
  if (layer != "ui" && text ~ /^#include <Q[A-Za-z]/) {
    print file ":" line ": only src/ui/ may use the GUI toolkit"
    status = 1
  }
}
END {
  if (status == 0) print "layering: every include of src/ follows docs/architecture.md"
  exit status
}'
