#!/usr/bin/env bash
# The sample product the demo and the end-to-end tests install and update:
# packages made with 7zz into tools/service's catalogue folder, and the
# installer folder that points at the service.
#
#   scripts/sample_product.sh DIST SERVICE_DIR BASE_URL SETUP_DIR
#
# DIST is the build's dist folder (install.exe, update.exe, 7z.dll, skin\,
# stand-ins ...), BASE_URL the service's "http://127.0.0.1:PORT" (the
# packages carry the product's update.json, which names the service, so they
# are made once the service has its port; the service reads the catalogue
# and files anew for every request). It leaves:
#
#   SERVICE_DIR/main_1.0.7.7z      version 1 of the product (ravlo 107)
#   SERVICE_DIR/main_1.0.8.7z      version 2 (ravlo 108)
#   SERVICE_DIR/delta_1.0.8.2.7z   the delta for version 2 (ravlodelta 2)
#   SERVICE_DIR/update_1.0.7z      the updater as installed (update 1), never downloaded
#   SERVICE_DIR/update_2.0.7z      a newer updater (update 2), when DIST has update.exe
#   SERVICE_DIR/catalogue-install.json     what the service offers for the install: version 1
#   SERVICE_DIR/catalogue-update.json      version 2 and its delta; the updater current
#   SERVICE_DIR/catalogue-selfupdate.json  the same and the newer updater (with update.exe)
#   SERVICE_DIR/catalogue.json             a copy of catalogue-install.json
#   SETUP_DIR/                     the installer folder: DIST's files with
#                                  install.json and update.json for BASE_URL
#
# What each package holds:
#   main:   ravlo.exe, icon.ico, tools/setup.exe (run at install time),
#           doc/readme.txt ("Vantorix <version>"), resources/assets.bin
#           (1.5 MB that does not compress, so a download takes a moment),
#           resources/cplus-module/update.json (the versions it is at:
#           version 2 comes with updater 2);
#           version 2 also doc/whatsnew.txt
#   delta:  doc/patch.txt ("patch 2"), resources/patch/level.txt ("2")
#   update: update.exe (DIST's), update_version.txt ("2.0")
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DIST SERVICE_DIR BASE_URL SETUP_DIR" >&2
  exit 2
fi
DIST=$(cd "$1" && pwd)
SERVICE_DIR=$2
BASE=$3
SETUP=$4
mkdir -p "$SERVICE_DIR" "$SETUP"
SERVICE_DIR=$(cd "$SERVICE_DIR" && pwd)
STAGE=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-sample-XXXXXX")
trap 'rm -rf "$STAGE"' EXIT

# The product's own update.json: where the updater asks, and the versions
# installed. $1 main version code, $2 delta version code, $3 updater version
# code (version 2 of the product comes with updater 2).
product_update_json() {
  cat <<JSON
{
  "updateurl": "$BASE/pc/package/query",
  "updateupdate": {"packagename": "update", "version": "$3"},
  "updateravlo": {"packagename": "ravlo", "version": "$1"},
  "updateravlodelta": {"packagename": "ravlodelta", "version": "$2"}
}
JSON
}

# pack NAME DIR: DIR's content as SERVICE_DIR/NAME.7z
pack() {
  rm -f "$SERVICE_DIR/$1.7z"
  (cd "$2" && 7zz a -t7z "$SERVICE_DIR/$1.7z" . >/dev/null)
}

make_main() {  # version-name version-code
  local content=$STAGE/main-$1
  mkdir -p "$content/resources/cplus-module" "$content/tools" "$content/doc"
  cp "$DIST/ravlo.exe" "$content/ravlo.exe"
  cp "$DIST/launch.exe" "$content/tools/setup.exe"
  printf 'icon' > "$content/icon.ico"
  printf 'Vantorix %s\n' "$1" > "$content/doc/readme.txt"
  head -c 1572864 /dev/urandom > "$content/resources/assets.bin"
  if [ "$2" -ge 108 ]; then
    product_update_json "$2" 1 2 > "$content/resources/cplus-module/update.json"
    printf 'Vantorix %s: 更快的加速线路\n' "$1" > "$content/doc/whatsnew.txt"
  else
    product_update_json "$2" 1 1 > "$content/resources/cplus-module/update.json"
  fi
  pack "main_$1" "$content"
}

make_delta() {
  local content=$STAGE/delta
  mkdir -p "$content/doc" "$content/resources/patch"
  printf 'patch 2\n' > "$content/doc/patch.txt"
  printf '2\n' > "$content/resources/patch/level.txt"
  pack delta_1.0.8.2 "$content"
}

make_updater() {  # version-name
  local content=$STAGE/updater-$1
  mkdir -p "$content"
  [ "$1" = 1.0 ] || cp "$DIST/update.exe" "$content/update.exe"
  printf '%s\n' "$1" > "$content/update_version.txt"
  pack "update_$1" "$content"
}

make_main 1.0.7 107
make_main 1.0.8 108
make_delta
make_updater 1.0
have_updater=
if [ -x "$DIST/update.exe" ]; then
  make_updater 2.0
  have_updater=1
fi

# catalogue ENTRIES...: one catalogue.json text of the given package entries.
catalogue() {
  local IFS=,
  printf '{"packages": {%s}}\n' "$*"
}
MAIN1='"ravlo": {"versionCode": 107, "versionName": "1.0.7", "text": "Vantorix 1.0.7", "file": "main_1.0.7.7z"}'
MAIN2='"ravlo": {"versionCode": 108, "versionName": "1.0.8", "text": "1. 全新的加速线路\n2. 更稳定的连接\n3. 修复已知问题", "file": "main_1.0.8.7z"}'
DELTA2='"ravlodelta": {"versionCode": 2, "versionName": "1.0.8.2", "text": "补丁: 线路配置更新", "file": "delta_1.0.8.2.7z"}'
UPDATER1='"update": {"versionCode": 1, "versionName": "1.0", "text": "", "file": "update_1.0.7z"}'
UPDATER2='"update": {"versionCode": 2, "versionName": "2.0", "text": "新的更新程序", "file": "update_2.0.7z"}'
catalogue "$MAIN1" "$UPDATER1" > "$SERVICE_DIR/catalogue-install.json"
catalogue "$MAIN2" "$DELTA2" "$UPDATER1" > "$SERVICE_DIR/catalogue-update.json"
if [ -n "$have_updater" ]; then
  catalogue "$MAIN2" "$DELTA2" "$UPDATER2" > "$SERVICE_DIR/catalogue-selfupdate.json"
fi
cp "$SERVICE_DIR/catalogue-install.json" "$SERVICE_DIR/catalogue.json"

# The installer folder: what the build leaves in dist, pointed at the service.
cp -r "$DIST/." "$SETUP/"
rm -f "$SETUP/skin/skin_back.zip" "$SETUP"/*.starts
cat > "$SETUP/install.json" <<JSON
{"defaultpath": "C:/Program Files (x86)/", "version": "1.0.7", "mainapp": "ravlo.exe",
 "officialurl": "https://www.vantorix.com/", "url": "$BASE",
 "shortcut": [{"id": "desktop", "location": "%DESKTOP%", "icon": "icon.ico", "name": "Vantorix"},
              {"id": "startupmenu", "location": "%STARTUPMENU%Vantorix/", "icon": "icon.ico", "name": "Vantorix"}],
 "execute": [{"id": "setup", "location": "tools/setup.exe", "param": "--first", "stage": 1},
             {"id": "unins", "location": "update/unins.exe", "param": "/uninstall", "stage": 2}]}
JSON
product_update_json 1 1 1 > "$SETUP/update.json"
[ -f "$SETUP/channel.json" ] || echo '{"channel": "pcclient"}' > "$SETUP/channel.json"
