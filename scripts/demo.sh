#!/usr/bin/env bash
# Demo: a complete install of the product into a fresh emulated machine.
#
# Builds a Release tree (build-demo/), starts the demo web service with a
# sample product package, runs the install engine headless from an installer
# folder C:\setup\ of a fresh machine (as the installer's progress window
# drives it: on its UI thread, with the real thread-UI control), installs a
# second time over the first, and prints what it did: the installed tree, the
# Uninstall entry, the shortcuts, the install record, the statistics the
# service received and the log.
#
#   scripts/demo.sh            (KEEP=1 keeps the machine root and prints it)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ravlo_install_packages

SRC=$PWD
BUILD=$SRC/build-demo
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bench_install service reg_tool standin_launch standin_unins \
  standin_ravlo ravlo_7z_dll ravlo_skin_install >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-demo-XXXXXX")
SERVICE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
section() { printf '\n== %s\n' "$*"; }

# The product package: main program, launcher, uninstaller, icon, the
# product's own update.json and a program run at install time.
make_package() {  # version dir
  local content=$WORK/content-$1
  mkdir -p "$content/resources/cplus-module" "$content/tools" "$content/doc"
  cp "$BUILD/dist/ravlo.exe" "$content/ravlo.exe"
  cp "$BUILD/dist/launch.exe" "$content/tools/setup.exe"
  printf 'icon' > "$content/icon.ico"
  printf 'Vantorix %s\n' "$1" > "$content/doc/readme.txt"
  printf '{"updateravlo": {"packagename": "ravlo", "version": "%s"}}\n' "$1" \
    > "$content/resources/cplus-module/update.json"
  (cd "$content" && 7zz a -t7z "$2/main_$1.7z" . >/dev/null)
}

SERVICE_DIR=$WORK/service
mkdir -p "$SERVICE_DIR"
catalogue() {  # version code
  printf '{"packages": {"ravlo": {"versionCode": %s, "versionName": "%s", "file": "main_%s.7z"}}}\n' \
    "$2" "$1" "$1" > "$SERVICE_DIR/catalogue.json"
}
make_package 1.0.7 "$SERVICE_DIR"
make_package 1.0.8 "$SERVICE_DIR"
catalogue 1.0.7 107

coproc SERVICE { exec "$BUILD/bin/service" --dir "$SERVICE_DIR" --record "$WORK/requests.jsonl"; }
SERVICE_PID=$SERVICE_PID
read -r PORT <&"${SERVICE[0]}"
BASE=http://127.0.0.1:$PORT

export WIN32_MACHINE_ROOT=$WORK/machine
mkdir -p "$WIN32_MACHINE_ROOT/drive_c"
echo '{"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]}' > "$WIN32_MACHINE_ROOT/machine.json"

# The installer folder as the build leaves it, with the engine's headless
# driver in place of the windowed installer.
SETUP=$WIN32_MACHINE_ROOT/drive_c/setup
mkdir -p "$SETUP/skin"
cp "$BUILD/bench/bench_install" "$SETUP/install.exe"
cp "$BUILD/dist/7z.dll" "$BUILD/dist/launch.exe" "$BUILD/dist/unins.exe" "$SETUP/"
cp "$BUILD/dist/launch.exe" "$SETUP/update.exe"   # the updater is not built yet
cp "$BUILD/dist/skin/skin.zip" "$SETUP/skin/skin.zip"
echo '{"channel": "pcclient"}' > "$SETUP/channel.json"
cat > "$SETUP/install.json" <<JSON
{"defaultpath": "C:/Program Files (x86)/", "version": "1.0.7", "mainapp": "ravlo.exe",
 "officialurl": "https://www.vantorix.com/", "url": "$BASE",
 "shortcut": [{"id": "desktop", "location": "%DESKTOP%", "icon": "icon.ico", "name": "Vantorix"},
              {"id": "startupmenu", "location": "%STARTUPMENU%Vantorix/", "icon": "icon.ico", "name": "Vantorix"}],
 "execute": [{"id": "setup", "location": "tools/setup.exe", "param": "--first", "stage": 1},
             {"id": "unins", "location": "update/unins.exe", "param": "/uninstall", "stage": 2}]}
JSON
cat > "$SETUP/update.json" <<JSON
{"updateurl": "$BASE/pc/package/query",
 "updateupdate": {"packagename": "update", "version": "1"},
 "updateravlo": {"packagename": "ravlo", "version": "1"},
 "updateravlodelta": {"packagename": "ravlodelta", "version": "1"}}
JSON

C=$WIN32_MACHINE_ROOT/drive_c
RECORD="$C/Program Files (x86)/Common Files/ravlo/RavloInstall.dat"
section "first install (package 1.0.7)"
"$SETUP/install.exe"
echo "record after the first install:"
cat "$RECORD"
section "second install over the first (package 1.0.8)"
catalogue 1.0.8 108
sed -i 's/"version": "1.0.7"/"version": "1.0.8"/' "$SETUP/install.json"
"$SETUP/install.exe"

section "installed tree: C:\\Program Files (x86)\\ravlo"
(cd "$C/Program Files (x86)/ravlo" && find . | sort)
section "Uninstall entry (32-bit view)"
"$BUILD/bin/reg" query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}' /reg:32
section "shortcuts"
for link in "$C/Users/Public/Desktop/"*.lnk "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantorix/"*.lnk; do
  [ -f "$link" ] || continue
  echo "-- ${link#$C/}"
  cat "$link"
done
section "program run at install time (tools\\setup.exe, as it recorded its start)"
cat "$C/Program Files (x86)/ravlo/tools/setup.exe.starts"
section "install record: C:\\Program Files (x86)\\Common Files\\ravlo\\RavloInstall.dat"
cat "$RECORD"
section "statistics forms received by the service"
if command -v python3 >/dev/null; then
  grep uploadInstallFigure "$WORK/requests.jsonl" | python3 -c '
import json, sys
for line in sys.stdin:
    print(json.loads(line).get("body"))'
else
  grep uploadInstallFigure "$WORK/requests.jsonl"
fi
section "logs"
for log in "$C/Program Files (x86)/Common Files/ravlo/"Install*.log; do
  echo "-- ${log#$C/}"
  iconv -f GBK -t UTF-8 "$log" 2>/dev/null || cat "$log"
done
