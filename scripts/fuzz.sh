#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer:
#   scripts/fuzz.sh TARGET [SECONDS]      (default 60 seconds)
#   scripts/fuzz.sh list                  the targets
# Builds its own clang tree (build-fuzz/, AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage for libFuzzer), starts from the seeds
# and regressions of tests/fuzz/ and keeps what it learns in
# build-fuzz/corpus/TARGET. A finding is written to build-fuzz/findings/TARGET/
# and ends the run with a non-zero status: save it as a small file in
# tests/fuzz/regressions/TARGET/ once the fault is mended, so that the normal
# test run replays it. Prints the number of executions at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

TARGETS=(json_config json_save package_reply statistics_reply install_record registry_store machine_json layout skin_archive update_window rtf codepage batch_script file_paths side_list)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 TARGET [SECONDS] | list" >&2
  exit 2
fi
if [ "$1" = list ]; then
  printf '%s\n' "${TARGETS[@]}"
  exit 0
fi
TARGET=$1
SECONDS_TO_RUN=${2:-60}
if [[ ! " ${TARGETS[*]} " =~ " ${TARGET} " ]]; then
  echo "unknown target: $TARGET (targets: ${TARGETS[*]})" >&2
  exit 2
fi

ravlo_install_packages "${RAVLO_FUZZ_PACKAGES[@]}"

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-3}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVLO_SANITIZE=ON -DRAVLO_WERROR=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link"
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target "fuzz_$TARGET"

CORPUS="$BUILD_DIR/corpus/$TARGET"
FINDINGS="$BUILD_DIR/findings/$TARGET"
mkdir -p "$CORPUS" "$FINDINGS"
SEEDS=()
for dir in "tests/fuzz/corpus/$TARGET" "tests/fuzz/regressions/$TARGET"; do
  [ -d "$dir" ] && SEEDS+=("$dir")
done

# The targets write their input to a file of a fresh machine root for every
# run: in memory when possible.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# machine.json's target makes the platform name every ignored value on the
# error output: that output is closed (libFuzzer keeps its own).
CLOSE_FDS=1
[ "$TARGET" = machine_json ] && CLOSE_FDS=3
LOG="$BUILD_DIR/fuzz-$TARGET.log"
set +e
"$BUILD_DIR/fuzz/fuzz_$TARGET" "$CORPUS" "${SEEDS[@]}" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -close_fd_mask=$CLOSE_FDS -print_final_stats=1 -artifact_prefix="$(cd "$FINDINGS" && pwd)/" 2>&1 | tee "$LOG" | grep -v '^#[0-9]'
status=${PIPESTATUS[0]}
set -e
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG" | tail -n 1)
echo "fuzz $TARGET: ${runs:-?} executions in $SECONDS_TO_RUN s, status $status"
exit "$status"
