#!/usr/bin/env bash
# Install benchmark: a complete engine install of a 200 MB package from the
# demo web service on loopback, against the same work done by the tools in a
# shell: curl -o, md5sum (the engine checks the package's MD5), 7zz x and mv
# into the target. Engine and tools run in turn (engine, tools, engine,
# tools ...); prints every run, the medians and their ratio, and beside it
# the older comparison with curl -o + 7zz x + cp -r (no MD5 check).
#
#   bench/install/run.sh [size-in-MB]      (RUNS=5 pairs)
#
# The engine's run still includes what the tools do not do: the signed
# package query, the Uninstall entry, shortcuts, updater files, the install
# record and the statistics upload.
#
# Builds its own Release tree without sanitizers in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
SRC=$PWD
BUILD=$SRC/build-bench
SIZE_MB=${1:-200}
RUNS=${RUNS:-5}
source "$SRC/bench/bench_lib.sh"

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-3}" --target bench_install service standin_launch standin_unins ravlo_7z_dll >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-bench-XXXXXX")
SERVICE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

# The package: files of random bytes in a few folders, packed as the
# product's packages are (7z, fast LZMA2).
echo "making a ${SIZE_MB} MB package ..."
CONTENT=$WORK/content
mkdir -p "$CONTENT/bin" "$CONTENT/resources/cplus-module" "$CONTENT/data/a" "$CONTENT/data/b"
remaining=$SIZE_MB
i=0
for dir in bin data/a data/b resources; do
  for n in 1 2 3 4 5; do
    [ "$remaining" -le 0 ] && break
    chunk=$(( remaining < 10 ? remaining : 10 ))
    head -c $(( chunk * 1048576 )) /dev/urandom > "$CONTENT/$dir/file$i.bin"
    remaining=$(( remaining - chunk )); i=$(( i + 1 ))
  done
done
while [ "$remaining" -gt 0 ]; do
  chunk=$(( remaining < 10 ? remaining : 10 ))
  head -c $(( chunk * 1048576 )) /dev/urandom > "$CONTENT/data/file$i.bin"
  remaining=$(( remaining - chunk )); i=$(( i + 1 ))
done
echo '{"updateravlo": {"packagename": "ravlo", "version": "2"}}' > "$CONTENT/resources/cplus-module/update.json"
cp "$BUILD/dist/launch.exe" "$CONTENT/ravlo.exe"

SERVICE_DIR=$WORK/service
mkdir -p "$SERVICE_DIR"
(cd "$CONTENT" && 7zz a -t7z -mx=1 "$SERVICE_DIR/main_2.0.7z" . >/dev/null)
# Size and MD5 stored in the catalogue, as a real service keeps them (the
# demo service would otherwise hash the file for every query).
MD5=$(md5sum "$SERVICE_DIR/main_2.0.7z" | cut -d' ' -f1)
BYTES=$(stat -c %s "$SERVICE_DIR/main_2.0.7z")
cat > "$SERVICE_DIR/catalogue.json" <<JSON
{"packages": {"ravlo": {"versionCode": 2, "versionName": "2.0", "downloadUrl": "{base}/files/main_2.0.7z",
 "size": $BYTES, "md5": "$MD5"}}}
JSON
echo "package: $(du -m "$SERVICE_DIR/main_2.0.7z" | cut -f1) MB"

# The service on a loopback port of its choosing (first line of its output).
coproc SERVICE { exec "$BUILD/bin/service" --dir "$SERVICE_DIR"; }
SERVICE_PID=$SERVICE_PID
read -r PORT <&"${SERVICE[0]}"
BASE=http://127.0.0.1:$PORT

# An installer folder C:\setup\ as the build leaves it, copied into a fresh
# machine for every run.
SETUP_TEMPLATE=$WORK/setup
mkdir -p "$SETUP_TEMPLATE/skin"
cp "$BUILD/bench/bench_install" "$SETUP_TEMPLATE/install.exe"
cp "$BUILD/dist/7z.dll" "$SETUP_TEMPLATE/"
cp "$BUILD/dist/launch.exe" "$SETUP_TEMPLATE/launch.exe"
cp "$BUILD/dist/unins.exe" "$SETUP_TEMPLATE/unins.exe"
cp "$BUILD/dist/launch.exe" "$SETUP_TEMPLATE/update.exe"
echo '{"channel": "pcclient"}' > "$SETUP_TEMPLATE/channel.json"
echo "skin" > "$SETUP_TEMPLATE/skin/skin.zip"
cat > "$SETUP_TEMPLATE/install.json" <<JSON
{"defaultpath": "C:/Program Files (x86)/", "version": "2.0", "mainapp": "ravlo.exe",
 "officialurl": "https://www.vantorix.example/", "url": "$BASE",
 "shortcut": [{"id": "desktop", "location": "%DESKTOP%", "icon": "icon.ico", "name": "Vantorix"}],
 "execute": []}
JSON
cat > "$SETUP_TEMPLATE/update.json" <<JSON
{"updateurl": "$BASE/pc/package/query",
 "updateravlo": {"packagename": "ravlo", "version": "1"}}
JSON

# engine_run N: one engine install into a fresh machine; prints its wall and
# CPU seconds.
engine_run() {
  export WIN32_MACHINE_ROOT=$WORK/machine-$1
  mkdir -p "$WIN32_MACHINE_ROOT/drive_c"
  cp -r "$SETUP_TEMPLATE" "$WIN32_MACHINE_ROOT/drive_c/setup"
  echo '{"network": true}' > "$WIN32_MACHINE_ROOT/machine.json"
  sync
  local took
  took=$(timed ${PERF:+perf record -g -o "$WORK/perf-$1.data"} "$WIN32_MACHINE_ROOT/drive_c/setup/install.exe") ||
    { echo "the engine failed" >&2; exit 1; }
  [ -f "$WIN32_MACHINE_ROOT/drive_c/Program Files (x86)/ravlo/ravlo.exe" ] || { echo "the engine did not install" >&2; exit 1; }
  [ -n "${KEEP:-}" ] || rm -rf "$WIN32_MACHINE_ROOT"
  echo "$took"
}

# tools_run N: the same work by the tools; prints the wall and CPU seconds
# of each step: curl, md5sum, 7zz x, mv, and then cp -r of the unpacked tree
# (timed apart, for the older comparison; it is not part of the same work).
tools_run() {
  local tools=$WORK/tools-$1
  local package=$tools/main_2.0.7z
  mkdir -p "$tools/target-parent"
  sync
  local curl md5 x mv cp
  curl=$(timed curl -s -f -o "$package" "$BASE/files/main_2.0.7z") || { echo "curl failed" >&2; exit 1; }
  md5=$(timed check_md5 "$package") || { echo "the tools' package is damaged" >&2; exit 1; }
  x=$(timed 7zz x -y -o"$tools/extracted" "$package") || { echo "7zz failed" >&2; exit 1; }
  mv=$(timed mv "$tools/extracted" "$tools/target-parent/ravlo") || { echo "mv failed" >&2; exit 1; }
  cp=$(timed cp -r "$tools/target-parent/ravlo/." "$tools/copied/") || { echo "cp failed" >&2; exit 1; }
  rm -rf "$tools"
  echo "$curl $md5 $x $mv $cp"
}
check_md5() { [ "$(md5sum "$1" | cut -d' ' -f1)" = "$MD5" ]; }

engine_wall=(); engine_cpu=()
same_wall=(); same_cpu=()
old_wall=()
for run in $(seq 1 "$RUNS"); do
  read -r ew ec < <(engine_run "$run")
  read -r cw cc mw mc xw xc vw vc pw pc < <(tools_run "$run")
  engine_wall+=("$ew"); engine_cpu+=("$ec")
  same_wall+=("$(sum "$cw" "$mw" "$xw" "$vw")"); same_cpu+=("$(sum "$cc" "$mc" "$xc" "$vc")")
  old_wall+=("$(sum "$cw" "$xw" "$pw")")
  echo "run $run: engine $ew s (CPU $ec) | tools ${same_wall[-1]} s (CPU ${same_cpu[-1]}):" \
    "curl $cw, md5sum $mw, 7zz x $xw, mv $vw | cp -r $pw"
done

engine=$(printf '%s\n' "${engine_wall[@]}" | median)
same=$(printf '%s\n' "${same_wall[@]}" | median)
old=$(printf '%s\n' "${old_wall[@]}" | median)
engine_c=$(printf '%s\n' "${engine_cpu[@]}" | median)
same_c=$(printf '%s\n' "${same_cpu[@]}" | median)
echo "medians of $RUNS interleaved runs each:"
printf "engine install:                          %6.2f s  (CPU %5.2f s)\n" "$engine" "$engine_c"
printf "curl + md5sum + 7zz x + mv (same work):  %6.2f s  (CPU %5.2f s)\n" "$same" "$same_c"
printf "curl + 7zz x + cp -r (no MD5 check):     %6.2f s\n" "$old"
printf "ratio engine / same work:                %6.2f (aim <= 1.1; CPU %.2f)\n" "$(ratio "$engine" "$same")" "$(ratio "$engine_c" "$same_c")"
printf "ratio engine / curl + 7zz x + cp -r:     %6.2f\n" "$(ratio "$engine" "$old")"
