#!/usr/bin/env bash
# MD5 and download throughput of the product's code against the usual tools:
#   Md5FileHex of a 1 GiB file against md5sum of the same file, and
#   DownloadFile of that file from tools/service on loopback against curl -o.
# Builds its own Release tree (no sanitizers) in build-bench/. Each pair runs
# in turn (ours, the tool's, ours, the tool's ...) RUNS times; prints every
# run, the median of each side and their ratio (aim: 0.95 or more).
# SIZE_MB=... changes the file size, RUNS=... the number of pairs.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-7}
source bench/bench_lib.sh

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build build-bench -j"${JOBS:-3}" --target md5_download_bench service >/dev/null
BENCH=$ROOT/build-bench/bin/md5_download_bench
SERVICE=$ROOT/build-bench/bin/service

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-bench-XXXXXX")
SERVICE_PID=
cleanup() {
  if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
export WIN32_MACHINE_ROOT=$WORK/machine
mkdir -p "$WORK/service" "$WORK/out"

echo "making a ${SIZE_MB} MiB file ..."
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/service/package.bin"
cat "$WORK/service/package.bin" > /dev/null   # in the page cache for every run

rate() { awk -v s="$SIZE_MB" -v t="$1" 'BEGIN { printf "%.1f", s / t }'; }

# pairs NAME_A NAME_B A B: runs A and B in turn RUNS times, prints each pair
# and leaves the medians in MEDIAN_A and MEDIAN_B (wall seconds) and
# CPU_A and CPU_B (CPU seconds).
pairs() {
  local name_a=$1 name_b=$2 a=$3 b=$4 run wa ca wb cb
  local wall_a=() wall_b=() cpu_a=() cpu_b=()
  for run in $(seq "$RUNS"); do
    read -r wa ca < <(timed "$a") || { echo "$name_a failed"; exit 1; }
    read -r wb cb < <(timed "$b") || { echo "$name_b failed"; exit 1; }
    wall_a+=("$wa"); cpu_a+=("$ca")
    wall_b+=("$wb"); cpu_b+=("$cb")
    printf '  run %d: %s %s s (CPU %s s), %s %s s (CPU %s s)\n' "$run" "$name_a" "$wa" "$ca" "$name_b" "$wb" "$cb"
  done
  MEDIAN_A=$(printf '%s\n' "${wall_a[@]}" | median)
  MEDIAN_B=$(printf '%s\n' "${wall_b[@]}" | median)
  CPU_A=$(printf '%s\n' "${cpu_a[@]}" | median)
  CPU_B=$(printf '%s\n' "${cpu_b[@]}" | median)
}

# MD5 -----------------------------------------------------------------
expected=$(md5sum "$WORK/service/package.bin" | cut -d' ' -f1)
got=$("$BENCH" md5 "$WORK/service/package.bin" | head -1)
[ "$got" = "$expected" ] || { echo "Md5FileHex gave $got, md5sum $expected"; exit 1; }
ours_md5() { "$BENCH" md5 "$WORK/service/package.bin"; }
tool_md5() { md5sum "$WORK/service/package.bin"; }
echo "MD5, $RUNS pairs:"
pairs Md5FileHex md5sum ours_md5 tool_md5
ours_md5_s=$MEDIAN_A
md5sum_s=$MEDIAN_B
ours_md5_cpu=$CPU_A
md5sum_cpu=$CPU_B

# Download ------------------------------------------------------------
mkfifo "$WORK/port"
"$SERVICE" --dir "$WORK/service" --record "$WORK/requests.jsonl" > "$WORK/port" &
SERVICE_PID=$!
read -r PORT < "$WORK/port" || { echo "service did not start"; exit 1; }
URL="http://127.0.0.1:$PORT/files/package.bin"

curl_run() { rm -f "$WORK/out/curl.bin"; curl -s -o "$WORK/out/curl.bin" "$URL"; }
ours_run() { rm -f "$WORK/out/ours.bin"; "$BENCH" download "$URL" "$WORK/out/ours.bin"; }
echo "download, $RUNS pairs:"
pairs DownloadFile "curl -o" ours_run curl_run
ours_dl_s=$MEDIAN_A
curl_s=$MEDIAN_B
ours_dl_cpu=$CPU_A
curl_cpu=$CPU_B
cmp -s "$WORK/out/ours.bin" "$WORK/service/package.bin" || { echo "DownloadFile result differs"; exit 1; }
cmp -s "$WORK/out/curl.bin" "$WORK/service/package.bin" || { echo "curl result differs"; exit 1; }

echo "medians of $RUNS interleaved runs each (wall time; CPU time for scale):"
printf '%-28s %8s s %8s MiB/s  CPU %6s s\n' "md5sum" "$md5sum_s" "$(rate "$md5sum_s")" "$md5sum_cpu"
printf '%-28s %8s s %8s MiB/s  CPU %6s s\n' "Md5FileHex" "$ours_md5_s" "$(rate "$ours_md5_s")" "$ours_md5_cpu"
printf '%-28s %8s\n' "MD5 ratio (ours/md5sum)" "$(ratio "$md5sum_s" "$ours_md5_s")"
printf '%-28s %8s s %8s MiB/s  CPU %6s s\n' "curl -o" "$curl_s" "$(rate "$curl_s")" "$curl_cpu"
printf '%-28s %8s s %8s MiB/s  CPU %6s s\n' "DownloadFile" "$ours_dl_s" "$(rate "$ours_dl_s")" "$ours_dl_cpu"
printf '%-28s %8s (aim >= 0.95)\n' "download ratio (ours/curl)" "$(ratio "$curl_s" "$ours_dl_s")"
