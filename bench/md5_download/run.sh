#!/usr/bin/env bash
# MD5 and download throughput of the product's code against the usual tools:
#   Md5FileHex of a 1 GiB file against md5sum of the same file, and
#   DownloadFile of that file from tools/service on loopback against curl -o.
# Builds its own Release tree (no sanitizers) in build-bench/ and prints both
# figures and their ratio (aim: 0.9 or more). Each side runs three times;
# the best run counts. SIZE_MB=... changes the file size.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-3}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target md5_download_bench service >/dev/null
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

now() { date +%s.%N; }
# best_of NAME COMMAND...: runs the command RUNS times, prints the best seconds.
best_of() {
  local best=""
  for _ in $(seq "$RUNS"); do
    local start end took
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}
rate() { awk -v s="$SIZE_MB" -v t="$1" 'BEGIN { printf "%.1f", s / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# MD5 -----------------------------------------------------------------
expected=$(md5sum "$WORK/service/package.bin" | cut -d' ' -f1)
got=$("$BENCH" md5 "$WORK/service/package.bin" | head -1)
[ "$got" = "$expected" ] || { echo "Md5FileHex gave $got, md5sum $expected"; exit 1; }
md5sum_s=$(best_of md5sum "$WORK/service/package.bin")
ours_md5_s=$(best_of "$BENCH" md5 "$WORK/service/package.bin")

# Download ------------------------------------------------------------
mkfifo "$WORK/port"
"$SERVICE" --dir "$WORK/service" --record "$WORK/requests.jsonl" > "$WORK/port" &
SERVICE_PID=$!
read -r PORT < "$WORK/port" || { echo "service did not start"; exit 1; }
URL="http://127.0.0.1:$PORT/files/package.bin"

curl_run() { rm -f "$WORK/out/curl.bin"; curl -s -o "$WORK/out/curl.bin" "$URL"; }
ours_run() { rm -f "$WORK/out/ours.bin"; "$BENCH" download "$URL" "$WORK/out/ours.bin"; }
curl_s=$(best_of curl_run)
ours_dl_s=$(best_of ours_run)
cmp -s "$WORK/out/ours.bin" "$WORK/service/package.bin" || { echo "DownloadFile result differs"; exit 1; }
cmp -s "$WORK/out/curl.bin" "$WORK/service/package.bin" || { echo "curl result differs"; exit 1; }

printf '%-28s %8s s %8s MiB/s\n' "md5sum" "$md5sum_s" "$(rate "$md5sum_s")"
printf '%-28s %8s s %8s MiB/s\n' "Md5FileHex" "$ours_md5_s" "$(rate "$ours_md5_s")"
printf '%-28s %8s\n' "MD5 ratio (ours/md5sum)" "$(ratio "$md5sum_s" "$ours_md5_s")"
printf '%-28s %8s s %8s MiB/s\n' "curl -o" "$curl_s" "$(rate "$curl_s")"
printf '%-28s %8s s %8s MiB/s\n' "DownloadFile" "$ours_dl_s" "$(rate "$ours_dl_s")"
printf '%-28s %8s\n' "download ratio (ours/curl)" "$(ratio "$curl_s" "$ours_dl_s")"
