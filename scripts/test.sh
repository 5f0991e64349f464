#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test;
# then builds the tests that run threads and timers with ThreadSanitizer in
# a second tree and runs them (RAVLO_TSAN_RUN=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ravlo_install_packages

# The core must compile as Windows code against mingw-w64's headers.
scripts/windows_check.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_SANITIZE=ON -DRAVLO_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --no-tests=error "$@"

# ThreadSanitizer: its own tree (it excludes AddressSanitizer), holding only
# the test areas whose tests run workers, timers and several threads
# (tests/CMakeLists.txt names them). A data race fails the test it shows up
# in: the test process, or a program it runs, ends with code 66.
if [ "${RAVLO_TSAN_RUN:-1}" != 0 ]; then
  TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}
  cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_TSAN=ON -DRAVLO_WERROR=ON
  cmake --build "$TSAN_DIR" -j "$JOBS"
  # Third-party code only: tests/tsan.supp says why for each entry. Every
  # process writes its reports to a file of its own, so a race in a program
  # a test runs (whose output the test does not show) is seen too.
  REPORTS="$(cd "$TSAN_DIR" && pwd)/tsan-reports"
  rm -rf "$REPORTS" && mkdir -p "$REPORTS"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:log_path=$REPORTS/report}
  # ThreadSanitizer's fixed memory layout fails under the wider address
  # randomisation of newer kernels; without randomisation it always fits.
  NORANDOM=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then NORANDOM=(setarch "$(uname -m)" -R); fi
  status=0
  "${NORANDOM[@]}" ctest --test-dir "$TSAN_DIR" -j "$JOBS" --output-on-failure --no-tests=error "$@" || status=$?
  if compgen -G "$REPORTS/report.*" > /dev/null; then
    echo "ThreadSanitizer reports (in $REPORTS):"
    cat "$REPORTS"/report.*
    status=1
  fi
  exit "$status"
fi
