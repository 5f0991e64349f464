#!/usr/bin/env bash
# Memory check of one extraction: extract_bench (the Release build of run.sh)
# under valgrind on a small archive of many items, Chinese names included.
# Fails on any memory error or leak. glibc's AVX2 string functions are
# switched off: valgrind reports their aligned over-reads as invalid reads.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$src/build-bench
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_WERROR=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target extract_bench >/dev/null

work=$(mktemp -d /tmp/ravlo-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/d/e" "$work/machine"
for i in $(seq 1 50); do echo "file $i" >"$work/src/d/e/f$i.txt"; done
echo "中文" >"$work/src/中文.txt"
head -c 300000 /dev/urandom >"$work/src/random.bin"
(cd "$work/src" && 7zz a -bso0 -bsp0 "$work/v.7z" .)

GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-EVEX,-AVX512F WIN32_MACHINE_ROOT=$work/machine \
  valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=9 \
  "$build/bench/extract_bench" "$work/v.7z" "$work/out"
echo "valgrind: no memory errors, no leaks"
