#!/usr/bin/env bash
# Files-in-use benchmark: MoveFileExW over existing files and DeleteFileW of
# many text files and of ELF files, with N processes of the machine running
# (sleeping shells with the machine's root in their environment).
#
#   bench/in_use/run.sh [files] [processes]   (default 100000 files, 20 processes)
set -euo pipefail
files=${1:-100000}
processes=${2:-20}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$src/build-bench

echo "building in_use_bench (Release, no sanitizers) in $build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAVLO_SANITIZE=OFF -DRAVLO_WERROR=OFF -DRAVLO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target in_use_bench >/dev/null

work=$(mktemp -d /tmp/ravlo-inuse-XXXXXX)
export WIN32_MACHINE_ROOT=$work/machine
mkdir -p "$WIN32_MACHINE_ROOT"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq "$processes"); do
  sleep 3600 &
  pids+=($!)
done
echo "host processes: $(ls /proc | grep -c '^[0-9]')"
"$build/bench/in_use_bench" "$files"
