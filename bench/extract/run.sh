#!/usr/bin/env bash
# Extraction benchmark: a ~200 MB 7z archive of text and random data,
# unpacked through SevenZipExtractor (extract_bench) and by `7zz x`.
# Prints the median wall time and the peak memory of each, and the ratios.
#
#   bench/extract/run.sh [runs]        (default 5 runs each)
# BENCH_DIR names the scratch directory (default: a new one under /tmp).
set -euo pipefail
runs=${1:-5}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$src/build-bench

echo "building extract_bench (Release, no sanitizers) in $build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_WERROR=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target extract_bench >/dev/null
bench=$build/bench/extract_bench

work=${BENCH_DIR:-$(mktemp -d /tmp/ravlo-bench-XXXXXX)}
mkdir -p "$work"
export WIN32_MACHINE_ROOT=$work/machine
mkdir -p "$WIN32_MACHINE_ROOT"
archive=$work/bench.7z

if [ ! -f "$archive" ]; then
  echo "making the archive in $work"
  mkdir -p "$work/data/text" "$work/data/random"
  for i in 1 2 3 4 5 6; do
    # ~30 MB of varied text per file.
    seq $((i * 1000000)) $((i * 1000000 + 420000)) |
      awk '{ printf "%d the quick brown fox %x jumps over the lazy dog %d times; line %o\n", $1, $1 * 7, $1 % 97, $1 }' \
      >"$work/data/text/part$i.txt"
    # 30 MB of random bytes per file.
    head -c 31457280 /dev/urandom >"$work/data/random/part$i.bin"
  done
  for i in $(seq 1 200); do head -c $((i * 512)) /dev/urandom >"$work/data/random/small$i.bin"; done
  (cd "$work/data" && 7zz a -bso0 -bsp0 "$archive" text random)
fi
echo "archive: $(du -m "$archive" | cut -f1) MB, unpacked $(du -sm "$work/data" | cut -f1) MB"

# run NAME COMMAND...: one timed run into a fresh output directory; prints
# "seconds kilobytes".
run() {
  local out=$work/out
  rm -rf "$out"
  mkdir -p "$out"
  sync
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  echo "$wall $rss"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours_t=(); ours_m=(); tool_t=(); tool_m=()
for r in $(seq 1 "$runs"); do
  read -r t m < <(run "$bench" "$archive" "$work/out")
  ours_t+=("$t"); ours_m+=("$m")
  read -r t m < <(run 7zz x -y -bso0 -bsp0 "-o$work/out" "$archive")
  tool_t+=("$t"); tool_m+=("$m")
  echo "run $r: ExtractArchive ${ours_t[-1]} s ${ours_m[-1]} KB | 7zz x ${tool_t[-1]} s ${tool_m[-1]} KB"
done

ot=$(printf '%s\n' "${ours_t[@]}" | median)
tt=$(printf '%s\n' "${tool_t[@]}" | median)
om=$(printf '%s\n' "${ours_m[@]}" | sort -g | tail -1)
tm=$(printf '%s\n' "${tool_m[@]}" | sort -g | tail -1)
echo
echo "ExtractArchive: median ${ot} s, peak ${om} KB"
echo "7zz x:          median ${tt} s, peak ${tm} KB"
awk -v o="$ot" -v t="$tt" -v om="$om" -v tm="$tm" 'BEGIN {
  printf "speed of ExtractArchive relative to 7zz x: %.3fx (7zz time / our time; aim >= 0.9)\n", t / o
  printf "peak memory ExtractArchive / 7zz x:       %.3f (aim <= 1)\n", om / tm }'
[ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
