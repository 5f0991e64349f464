#!/usr/bin/env bash
# Install benchmark: a complete engine install of a 200 MB package from the
# demo web service on loopback, against the same work done by curl -o, 7zz x
# and cp -r in a shell. Prints both times and their ratio.
#
#   bench/install/run.sh [size-in-MB]      (RUNS=3: best of three each)
#
# The engine's run includes what the tools do not: the signed package query,
# the MD5 check of the package, the Uninstall entry, shortcuts, updater files
# and the statistics upload.
#
# Builds its own Release tree without sanitizers in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
SRC=$PWD
BUILD=$SRC/build-bench
SIZE_MB=${1:-200}
RUNS=${RUNS:-3}

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bench_install service standin_launch standin_unins ravlo_7z_dll >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-bench-XXXXXX")
SERVICE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }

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

best() { sort -g | head -1; }
engine_times=()
tool_times=()
for run in $(seq 1 "$RUNS"); do
  echo "run $run of $RUNS ..."
  export WIN32_MACHINE_ROOT=$WORK/machine-$run
  mkdir -p "$WIN32_MACHINE_ROOT/drive_c"
  cp -r "$SETUP_TEMPLATE" "$WIN32_MACHINE_ROOT/drive_c/setup"
  echo '{"network": true}' > "$WIN32_MACHINE_ROOT/machine.json"
  sync
  t0=$(now)
  ${PERF:+perf record -g -o $WORK/perf-$run.data} "$WIN32_MACHINE_ROOT/drive_c/setup/install.exe" 2>/dev/null
  t1=$(now)
  engine_times+=("$(awk "BEGIN {print $t1 - $t0}")")
  [ -f "$WIN32_MACHINE_ROOT/drive_c/Program Files (x86)/ravlo/ravlo.exe" ] || { echo "the engine did not install"; exit 1; }
  [ -n "${KEEP:-}" ] || rm -rf "$WIN32_MACHINE_ROOT"

  TOOLS=$WORK/tools-$run
  mkdir -p "$TOOLS/target"
  sync
  t0=$(now)
  curl -s -o "$TOOLS/main_2.0.7z" "$BASE/files/main_2.0.7z"
  7zz x -y -o"$TOOLS/extracted" "$TOOLS/main_2.0.7z" >/dev/null
  cp -r "$TOOLS/extracted/." "$TOOLS/target/"
  t1=$(now)
  tool_times+=("$(awk "BEGIN {print $t1 - $t0}")")
  rm -rf "$TOOLS"
done

# The share of the engine's MD5 check, which the tools do not make.
t0=$(now)
md5sum "$SERVICE_DIR/main_2.0.7z" >/dev/null
t1=$(now)
md5=$(awk "BEGIN {print $t1 - $t0}")

engine=$(printf '%s\n' "${engine_times[@]}" | best)
tools=$(printf '%s\n' "${tool_times[@]}" | best)
echo "engine runs: ${engine_times[*]}"
echo "tool runs:   ${tool_times[*]}"
printf "engine install (best of %d):         %6.2f s\n" "$RUNS" "$engine"
printf "curl + 7zz x + cp -r (best of %d):   %6.2f s\n" "$RUNS" "$tools"
printf "md5sum of the package (for scale):  %6.2f s\n" "$md5"
printf "ratio engine / tools:               %6.2f (aim <= 1.3)\n" "$(awk "BEGIN {print $engine / $tools}")"
