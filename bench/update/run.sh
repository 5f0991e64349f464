#!/usr/bin/env bash
# Updater benchmark: the real update.exe (Release, headless) bringing an
# installed product up to date from the demo web service on loopback, with a
# main package (200 MB) and then its delta (20 MB), against the same work
# done by the tools in a shell: curl -o, md5sum, 7zz x and mv, once for each
# package. The updater and the tools run in turn (updater, tools, updater,
# tools ...); prints every run, the medians and their ratio, CPU time beside
# wall time.
#
#   bench/update/run.sh [main-MB [delta-MB]]      (RUNS=5 pairs)
#
# The updater's run still includes what the tools do not do: the signed
# package queries (updater, main, delta, and the delta again), the window and
# its progress timer, stamping update.json, the statistics uploads and the
# start of the launcher.
#
# Builds its own Release tree without sanitizers in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
SRC=$PWD
BUILD=$SRC/build-bench
MAIN_MB=${1:-200}
DELTA_MB=${2:-20}
RUNS=${RUNS:-5}
source "$SRC/bench/bench_lib.sh"

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-3}" --target ravlo_update_program service reg_tool standin_launch ravlo_7z_dll \
  ravlo_skin_update >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-bench-XXXXXX")
SERVICE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

SERVICE_DIR=$WORK/service
mkdir -p "$SERVICE_DIR"
echo '{"packages": {}}' > "$SERVICE_DIR/catalogue.json"
# The service on a loopback port of its choosing (first line of its output).
coproc SERVICE { exec "$BUILD/bin/service" --dir "$SERVICE_DIR"; }
SERVICE_PID=$SERVICE_PID
read -r PORT <&"${SERVICE[0]}"
BASE=http://127.0.0.1:$PORT

# update_json MAIN DELTA: the product's update.json with these versions.
update_json() {
  cat <<JSON
{"updateurl": "$BASE/pc/package/query",
 "updateupdate": {"packagename": "update", "version": "1"},
 "updateravlo": {"packagename": "ravlo", "version": "$1"},
 "updateravlodelta": {"packagename": "ravlodelta", "version": "$2"}}
JSON
}

# make_package NAME MB FOLDERS...: files of random bytes (10 MB each) in the
# folders, packed as the product's packages are (7z, fast LZMA2); the main
# package carries the update.json of its version.
make_package() {
  local name=$1 mb=$2 content=$WORK/content-$1 i=0
  shift 2
  mkdir -p "$content"
  while [ "$mb" -gt 0 ]; do
    for dir in "$@"; do
      [ "$mb" -le 0 ] && break
      local chunk=$(( mb < 10 ? mb : 10 ))
      mkdir -p "$content/$dir"
      head -c $(( chunk * 1048576 )) /dev/urandom > "$content/$dir/$name$i.bin"
      mb=$(( mb - chunk )); i=$(( i + 1 ))
    done
  done
  if [ "$name" = main ]; then
    mkdir -p "$content/resources/cplus-module"
    update_json 2 1 > "$content/resources/cplus-module/update.json"
  fi
  (cd "$content" && 7zz a -t7z -mx=1 "$SERVICE_DIR/${name}_2.7z" . >/dev/null)
  rm -rf "$content"
}
echo "making a ${MAIN_MB} MB main package and a ${DELTA_MB} MB delta ..."
make_package main "$MAIN_MB" bin data/a data/b resources
make_package delta "$DELTA_MB" bin patch
MAIN_MD5=$(md5sum "$SERVICE_DIR/main_2.7z" | cut -d' ' -f1)
DELTA_MD5=$(md5sum "$SERVICE_DIR/delta_2.7z" | cut -d' ' -f1)
# Sizes and MD5s stored in the catalogue, as a real service keeps them.
cat > "$SERVICE_DIR/catalogue.json" <<JSON
{"packages": {
 "update": {"versionCode": 1, "versionName": "1.0", "text": "updater"},
 "ravlo": {"versionCode": 2, "versionName": "2.0", "text": "main 2", "downloadUrl": "{base}/files/main_2.7z",
           "size": $(stat -c %s "$SERVICE_DIR/main_2.7z"), "md5": "$MAIN_MD5"},
 "ravlodelta": {"versionCode": 2, "versionName": "2.0.1", "text": "delta 2", "downloadUrl": "{base}/files/delta_2.7z",
                "size": $(stat -c %s "$SERVICE_DIR/delta_2.7z"), "md5": "$DELTA_MD5"}}}
JSON
echo "packages: main $(du -m "$SERVICE_DIR/main_2.7z" | cut -f1) MB, delta $(du -m "$SERVICE_DIR/delta_2.7z" | cut -f1) MB"

# An installed product at version 1, copied into a fresh machine for every run.
INSTALLED=$WORK/installed
mkdir -p "$INSTALLED/update/skin" "$INSTALLED/resources/cplus-module"
cp "$BUILD/dist/update.exe" "$BUILD/dist/7z.dll" "$BUILD/dist/launch.exe" "$INSTALLED/update/"
cp "$BUILD/skin-update/skin.zip" "$INSTALLED/update/skin/"
echo '{"channel": "pcclient"}' > "$INSTALLED/update/channel.json"
update_json 1 1 > "$INSTALLED/resources/cplus-module/update.json"
echo "version 1" > "$INSTALLED/ravlo.txt"

# updater_run N: one update of a fresh machine; prints its wall and CPU seconds.
updater_run() {
  export WIN32_MACHINE_ROOT=$WORK/machine-$1 WIN32_UI_HEADLESS=1
  local install="$WIN32_MACHINE_ROOT/drive_c/Program Files (x86)/ravlo"
  mkdir -p "$(dirname "$install")"
  cp -r "$INSTALLED" "$install"
  echo '{"network": true}' > "$WIN32_MACHINE_ROOT/machine.json"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}'
  "$BUILD/bin/reg" add "$key" /v InstallLocation /d 'C:\Program Files (x86)\ravlo\' /f /reg:32 >/dev/null
  "$BUILD/bin/reg" add "$key" /v Url /d "$BASE" /f /reg:32 >/dev/null
  sync
  local took
  took=$(timed "$install/update/update.exe") || { echo "the updater failed" >&2; exit 1; }
  grep -q '"version" : "2"' "$install/resources/cplus-module/update.json" &&
    [ "$(grep -c '"version" : "2"' "$install/resources/cplus-module/update.json")" = 2 ] ||
    { echo "the updater did not update (see $WIN32_MACHINE_ROOT)" >&2; KEEP=1; exit 1; }
  [ -n "${KEEP:-}" ] || rm -rf "$WIN32_MACHINE_ROOT"
  echo "$took"
}

# tools_run N: the same work by the tools; prints the wall and CPU seconds of
# each step, both packages together: curl, md5sum, 7zz x, mv.
tools_run() {
  local tools=$WORK/tools-$1
  mkdir -p "$tools/target-parent"
  sync
  local cw=0 cc=0 mw=0 mc=0 xw=0 xc=0 vw=0 vc=0 w c
  for package in main delta; do
    local file=$tools/${package}_2.7z want=$MAIN_MD5
    [ "$package" = delta ] && want=$DELTA_MD5
    read -r w c < <(timed curl -s -f -o "$file" "$BASE/files/${package}_2.7z") || { echo "curl failed" >&2; exit 1; }
    cw=$(sum "$cw" "$w"); cc=$(sum "$cc" "$c")
    read -r w c < <(timed check_md5 "$file" "$want") || { echo "the tools' package is damaged" >&2; exit 1; }
    mw=$(sum "$mw" "$w"); mc=$(sum "$mc" "$c")
    read -r w c < <(timed 7zz x -y -o"$tools/extracted-$package" "$file") || { echo "7zz failed" >&2; exit 1; }
    xw=$(sum "$xw" "$w"); xc=$(sum "$xc" "$c")
    read -r w c < <(timed mv "$tools/extracted-$package" "$tools/target-parent/$package") || { echo "mv failed" >&2; exit 1; }
    vw=$(sum "$vw" "$w"); vc=$(sum "$vc" "$c")
  done
  rm -rf "$tools"
  echo "$cw $cc $mw $mc $xw $xc $vw $vc"
}
check_md5() { [ "$(md5sum "$1" | cut -d' ' -f1)" = "$2" ]; }

updater_wall=(); updater_cpu=()
tools_wall=(); tools_cpu=()
for run in $(seq 1 "$RUNS"); do
  read -r uw uc < <(updater_run "$run")
  read -r cw cc mw mc xw xc vw vc < <(tools_run "$run")
  updater_wall+=("$uw"); updater_cpu+=("$uc")
  tools_wall+=("$(sum "$cw" "$mw" "$xw" "$vw")"); tools_cpu+=("$(sum "$cc" "$mc" "$xc" "$vc")")
  echo "run $run: updater $uw s (CPU $uc) | tools ${tools_wall[-1]} s (CPU ${tools_cpu[-1]}):" \
    "curl $cw, md5sum $mw, 7zz x $xw, mv $vw | load $(cut -d' ' -f1 /proc/loadavg)"
done

updater=$(printf '%s\n' "${updater_wall[@]}" | median)
tools=$(printf '%s\n' "${tools_wall[@]}" | median)
updater_c=$(printf '%s\n' "${updater_cpu[@]}" | median)
tools_c=$(printf '%s\n' "${tools_cpu[@]}" | median)
echo "medians of $RUNS interleaved runs each:"
printf "update.exe (main + delta):               %6.2f s  (CPU %5.2f s)\n" "$updater" "$updater_c"
printf "curl + md5sum + 7zz x + mv, twice:       %6.2f s  (CPU %5.2f s)\n" "$tools" "$tools_c"
printf "ratio updater / tools:                   %6.2f (aim <= 1.1; CPU %.2f)\n" "$(ratio "$updater" "$tools")" \
  "$(ratio "$updater_c" "$tools_c")"
