#!/usr/bin/env bash
# Demo: the product installed and brought up to date on a fresh emulated
# machine, as a person would see it.
#
# Installs the Debian packages that are missing, builds a Release tree
# (build-demo/), makes a fresh machine root and the sample product
# (scripts/sample_product.sh: versions 1 and 2, a delta and a newer updater,
# made with 7zz) for the demo web service, starts the service on loopback,
# runs install.exe from the installer folder C:\setup\ and clicks through its
# pages, then runs update.exe from the installed product against version 2,
# and prints what happened: the installed tree, the Uninstall entry, the
# shortcuts, the install record, the versions, the logs, the statistics the
# service received and where the screenshots of every page are.
#
#   scripts/demo.sh                 windows on $DISPLAY when there is one,
#                                   else on a private Xvfb display
#   INTERACTIVE=1 scripts/demo.sh   leaves the clicking to the person at $DISPLAY
#
# Everything the run leaves is under build-demo/demo/ (the machine root, the
# service's folder and record, the screenshots); the next run starts clean.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ravlo_install_packages

SRC=$PWD
BUILD=$SRC/build-demo
DEMO=$BUILD/demo
SHOTS=$DEMO/screenshots
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
DIST=$BUILD/dist

rm -rf "$DEMO"
mkdir -p "$DEMO" "$SHOTS"
export WIN32_MACHINE_ROOT=$DEMO/machine
C=$WIN32_MACHINE_ROOT/drive_c
mkdir -p "$C"
echo '{"network": true, "screen": [1280, 1024], "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]}' \
  > "$WIN32_MACHINE_ROOT/machine.json"

SERVICE_PID=
XVFB_PID=
cleanup() {
  # Programs of the demo machine still running (a window left open).
  local pid
  for pid in $(grep -lz "^WIN32_MACHINE_ROOT=$WIN32_MACHINE_ROOT\$" /proc/[0-9]*/environ 2>/dev/null |
               cut -d/ -f3); do
    [ "$pid" != "$$" ] && [ "$pid" != "$SERVICE_PID" ] && [ "$pid" != "$XVFB_PID" ] && kill "$pid" 2>/dev/null || true
  done
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
section() { printf '\n== %s\n' "$*"; }

coproc SERVICE { exec "$BUILD/bin/service" --dir "$DEMO/service" --record "$DEMO/requests.jsonl"; }
SERVICE_PID=$SERVICE_PID
read -r PORT <&"${SERVICE[0]}"
BASE=http://127.0.0.1:$PORT

SETUP=$C/setup
scripts/sample_product.sh "$DIST" "$DEMO/service" "$BASE" "$SETUP"
use_catalogue() { cp "$DEMO/service/catalogue-$1.json" "$DEMO/service/catalogue.json"; }
# Downloads at about 640 KB/s, as over a real line, so the bars are seen filling.
echo '{"download": {"chunkBytes": 65536, "chunkDelayMs": 100}}' > "$DEMO/service/switches.json"
INSTALL_DIR=$C/Program\ Files\ \(x86\)/ravlo
WORK=$C/Program\ Files\ \(x86\)/Common\ Files/ravlo

# ---------------------------------------------------------------- windows
SHOT=0
# shot WINDOW-ID PAGE: the window as it is now, as NN-PAGE.png
shot() {
  SHOT=$((SHOT + 1))
  timeout 10 import -window "$1" "$SHOTS/$(printf %02d "$SHOT")-$2.png" 2>/dev/null || true
}
# shown TITLE: the id of the visible window of the product with that title
# (read from _NET_WM_NAME: the titles are Chinese, UTF-8)
shown() {
  local id
  for id in $(xdotool search --onlyvisible --classname ravlo 2>/dev/null); do
    if xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF "= \"$1\""; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# window TITLE: waits up to a minute for that window; its id
window() {
  local i
  for i in $(seq 600); do
    shown "$1" && return 0
    sleep 0.1
  done
  echo "demo: no window \"$1\" appeared" >&2
  return 1
}
# gone TITLE: waits until no visible window has that title
gone() {
  local i
  for i in $(seq 600); do
    shown "$1" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# running NAME: whether a program of that file name runs on the demo machine
running() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    grep -qz "^WIN32_MACHINE_ROOT=$WIN32_MACHINE_ROOT\$" "$environ" 2>/dev/null || continue
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = "$1" ] && return 0
  done
  return 1
}
# click WINDOW-ID LAYOUT CONTROL [layoutpos options]: at the control's centre,
# as the skin the program reads lays it out
click() {
  local id=$1 layout=$2 control=$3 x y
  shift 3
  read -r x y < <("$BUILD/bin/layoutpos" "$SETUP/skin/skin.zip" "$layout" "$@" --centre "$control")
  xdotool mousemove --sync --window "$id" "$x" "$y" click 1
}
COLLAPSED=(--size 740,460 --set VerticalLayoutOverall.height=460 --set VerticalLayoutCustom.height=0
           --set VerticalLayoutCustom.visible=false --set VerticalLayoutDefault.height=550)
CUSTOM=(--size 740,550 --set VerticalLayoutOverall.height=550 --set VerticalLayoutCustom.height=90
        --set VerticalLayoutCustom.visible=true --set VerticalLayoutDefault.height=460)
# progress_shots TITLE PAGE: a screenshot every half second while the window shows
progress_shots() {
  local id
  id=$(window "$1") || return 0
  while shown "$1" >/dev/null; do
    shot "$id" "$2"
    sleep 0.5
  done
}

# wait_for PID SECONDS: waits for a program of ours to end
wait_for() {
  local i
  for i in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  echo "demo: program $1 still running after $2 s" >&2
  return 1
}

click_through_install() {
  local main agreement chooser complete x y
  main=$(window "Vantorix主窗口")
  sleep 0.5
  shot "$main" main-page
  click "$main" MxInstallMainWnd.xml ButtonProtocal "${COLLAPSED[@]}"
  agreement=$(window "Vantorix协议")
  sleep 0.5
  shot "$agreement" agreement
  click "$agreement" MxInstallProtocal.xml ButtonConfirm
  gone "Vantorix协议"
  click "$main" MxInstallMainWnd.xml ButtonCustom "${COLLAPSED[@]}"
  sleep 0.5
  shot "$main" main-page-custom
  # The folder dialogue, looked at and cancelled: the default folder stays.
  click "$main" MxInstallMainWnd.xml ButtonBrowser "${CUSTOM[@]}"
  chooser=$(window "浏览文件夹")
  sleep 0.5
  shot "$chooser" folder-dialogue
  read -r x y < <("$BUILD/bin/layoutpos" --folder-dialog --centre ButtonCancel)
  xdotool mousemove --sync --window "$chooser" "$x" "$y" click 1
  gone "浏览文件夹"
  click "$main" MxInstallMainWnd.xml ButtonInstall "${CUSTOM[@]}"
  progress_shots "Vantorix进度" progress
  complete=$(window "Vantorix完成")
  sleep 0.5
  shot "$complete" complete
  click "$complete" MxInstallCompleteWnd.xml ButtonQuickStart
}

start_display() {
  if [ -n "${DISPLAY:-}" ] && xdotool getmouselocation >/dev/null 2>&1; then
    echo "windows on the display $DISPLAY"
    return
  fi
  if [ -n "${INTERACTIVE:-}" ]; then
    echo "demo: INTERACTIVE=1 needs a display (DISPLAY) to click on" >&2
    exit 1
  fi
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$DEMO/display" 2>/dev/null &
  XVFB_PID=$!
  local i
  for i in $(seq 300); do [ -s "$DEMO/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$DEMO/display")
  echo "windows on a private Xvfb display $DISPLAY"
}

start_display
unset WIN32_UI_HEADLESS
section "install.exe from C:\\setup\\ (service: version 1.0.7)"
"$SETUP/install.exe" >"$DEMO/install.out" 2>&1 &
INSTALL_PID=$!
if [ -n "${INTERACTIVE:-}" ]; then
  echo "click through the installer's pages on $DISPLAY; the demo goes on when it ends"
  wait "$INSTALL_PID" || true
else
  click_through_install
  wait_for "$INSTALL_PID" 120
fi

section "update.exe from the installed product (service: updater 2.0, version 1.0.8 and its delta)"
# The updater replaces itself first (update.bat), then the new one brings
# the product to version 1.0.8 and its delta.
use_catalogue selfupdate
# What the shortcuts' launcher starts: the updater beside it.
"$INSTALL_DIR/update/update.exe" >"$DEMO/update.out" 2>&1 &
UPDATE_PID=$!
[ -n "${INTERACTIVE:-}" ] && echo "the updater runs on $DISPLAY; the demo goes on when it ends"
wait_for "$UPDATE_PID" 300
echo "the old updater handed over to update.bat"
for i in $(seq 600); do [ -f "$INSTALL_DIR/update/update_version.txt" ] && break; sleep 0.1; done
[ -n "${INTERACTIVE:-}" ] || progress_shots "Vantorix更新" update
for i in $(seq 3000); do running update.exe || break; sleep 0.1; done
echo "the new updater (update_version.txt: $(cat "$INSTALL_DIR/update/update_version.txt" 2>/dev/null)) has ended"
# update.bat waited for the new updater; a moment later it deletes itself.
for i in $(seq 600); do running cmd.exe || break; sleep 0.1; done
if [ -f "$WORK/update.bat" ]; then echo "update.bat is still there"; else echo "update.bat has ended and deleted itself"; fi

# ---------------------------------------------------------------- summary
section "installed tree: C:\\Program Files (x86)\\ravlo"
(cd "$INSTALL_DIR" && find . | sort)
section "the product's version: doc\\readme.txt, doc\\patch.txt and resources\\cplus-module\\update.json"
cat "$INSTALL_DIR/doc/readme.txt"
cat "$INSTALL_DIR/doc/patch.txt" 2>/dev/null || echo "(no delta installed)"
cat "$INSTALL_DIR/resources/cplus-module/update.json"
if [ -f "$INSTALL_DIR/update/update_version.txt" ]; then
  section "the updater: update\\update_version.txt, update\\update.json, update\\channel.json"
  cat "$INSTALL_DIR/update/update_version.txt" "$INSTALL_DIR/update/update.json" "$INSTALL_DIR/update/channel.json"
  echo
fi
section "Uninstall entry (32-bit view)"
"$BUILD/bin/reg" query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}' /reg:32
section "shortcuts"
for link in "$C/Users/Public/Desktop/"*.lnk "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantorix/"*.lnk; do
  [ -f "$link" ] || continue
  echo "-- ${link#$C/}"
  cat "$link"
done
section "programs the product's stand-ins recorded starting"
(cd "$C" && find . -name '*.starts' | sort) | while read -r starts; do
  echo "-- ${starts#./}"
  cat "$C/$starts"
done
section "install record: C:\\Program Files (x86)\\Common Files\\ravlo\\RavloInstall.dat"
cat "$WORK/RavloInstall.dat"
section "statistics forms received by the service"
if command -v python3 >/dev/null; then
  grep -E 'uploadInstallFigure|uploadUpdateFigure' "$DEMO/requests.jsonl" | python3 -c '
import json, sys
for line in sys.stdin:
    request = json.loads(line)
    print(request.get("path"), request.get("body"))'
else
  grep -E 'uploadInstallFigure|uploadUpdateFigure' "$DEMO/requests.jsonl"
fi
section "logs"
for log in "$WORK/"*.log; do
  echo "-- ${log#$C/}"
  iconv -f GBK -t UTF-8 "$log" 2>/dev/null || cat "$log"
done
if [ "$SHOT" -gt 0 ]; then
  section "screenshots of every page"
  ls "$SHOTS"
  echo "in $SHOTS"
fi
echo
echo "the machine root stays in $WIN32_MACHINE_ROOT until the next run"
