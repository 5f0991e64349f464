#!/usr/bin/env bash
# Compiles the core (common/, sevenzip/, installer/ and updater/, the
# programs' entry points included) as the 32-bit Windows code it is:
# mingw-w64's i686 C++ compiler, its own Windows headers, and besides them
# only the headers of libcurl, jsoncpp and Boost and the window framework's
# public headers (below). Nothing else of platform/ is on the include path, so
# a core file that includes one of our platform's own headers, or calls a
# name that Windows does not have (POSIX, our win32:: helpers, host paths),
# fails here; so does one that includes a POSIX-only header of those that
# mingw-w64 ships for ported programs (unistd.h, pthread.h ...). Syntax
# only: nothing is linked.
#
# The window units (installer/ui/, the updater's windows, both programs'
# entry points) are written against the DuiLib-style framework. Its public
# headers, UIlib.h and the headers of platform/ui it includes, are copied
# alone into a folder of the check's own; they need only the Windows
# headers (mingw-w64's <windows.h>, <richedit.h>) and the C++ library, so a
# window unit that includes another header of platform/ or calls a name
# only platform/ has fails here as well.
#
# Prints every error with its file and line and exits non-zero on any.
# Usage: scripts/windows_check.sh [file.cpp...]   (default: the whole core)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ravlo_install_packages

CXX=i686-w64-mingw32-g++-posix
command -v "$CXX" >/dev/null || { echo "windows check: $CXX not found" >&2; exit 2; }

CORE_DIRS=(common sevenzip installer/engine installer/ui installer/ui/program updater updater/program)

# The third-party headers, each under the name the code includes it by, in a
# folder of their own: /usr/include itself would bring the host's C library
# (unistd.h, dirent.h ...) onto the path.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
third=$work/include
mkdir -p "$third"
link_headers() {  # name, then candidate folders; the first that exists wins
  local name=$1 dir
  shift
  for dir in "$@"; do
    if [ -d "$dir" ]; then
      ln -s "$dir" "$third/$name"
      return 0
    fi
  done
  echo "windows check: no headers for $name (looked in $*)" >&2
  exit 2
}
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
link_headers curl "/usr/include/$multiarch/curl" /usr/include/curl
link_headers json /usr/include/jsoncpp/json
link_headers boost /usr/include/boost

# The window framework's public headers: UIlib.h and, from it on, every
# header of platform/ui that one of them includes by a quoted name.
ui=$work/ui
mkdir -p "$ui"
copy_ui_header() {
  local name=$1 included
  [ -e "$ui/$name" ] && return 0
  [ -f "platform/ui/$name" ] || { echo "windows check: no platform/ui/$name" >&2; exit 2; }
  cp "platform/ui/$name" "$ui/$name"
  for included in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "platform/ui/$name"); do
    copy_ui_header "$included"
  done
}
copy_ui_header UIlib.h

sources=()
if [ $# -gt 0 ]; then
  sources=("$@")
else
  for dir in "${CORE_DIRS[@]}"; do
    [ -d "$dir" ] || continue
    for file in "$dir"/*.cpp; do
      [ -e "$file" ] || continue
      sources+=("$file")
    done
  done
fi
[ ${#sources[@]} -gt 0 ] || { echo "windows check: no sources" >&2; exit 2; }

includes=()
for dir in "${CORE_DIRS[@]}"; do
  [ -d "$dir" ] && includes+=(-I "$dir")
done
includes+=(-I "$ui" -isystem "$third")

# -H lists every header as it is opened, so that the includes of the core's
# own files can be looked at below.
flags=(-fsyntax-only -std=c++17 -DUNICODE -D_UNICODE -H
       -fno-diagnostics-color -fmax-errors=50)

# mingw-w64 also ships headers of the POSIX world for ported programs;
# Windows has none of these, so a core file may not include them (the C++
# library and Boost may, for their own use).
POSIX_ONLY='^(unistd|dirent|ftw|getopt|libgen|pthread|pthread_[a-z]+|sched|semaphore|strings|sys/(cdefs|fcntl|file|param|time|unistd))\.h$'

# Reads a compile's -H lines and reports, as errors with file and line, each
# POSIX-only header that a core file (a relative path) includes itself.
posix_includes() {
  awk -v source="$1" -v pattern="$POSIX_ONLY" '
    /^\.+ / {
      depth = index($0, " ") - 1
      path = substr($0, depth + 2)
      opened[depth] = path
      parent = depth == 1 ? source : opened[depth - 1]
      if (parent ~ /^\//) next          # included by a system header
      name = path
      sub(/^.*\/include\//, "", name)   # the name it is included by
      if (name !~ pattern) next
      line = 0
      number = 0
      while ((getline text < parent) > 0) {
        number++
        if (text ~ /^[ \t]*#[ \t]*include/ && index(text, name)) { line = number; break }
      }
      close(parent)
      printf "%s:%d: error: includes <%s>, a POSIX header that Windows does not have\n", parent, line, name
    }' "$2"
}

# One compile per source, three at a time; each writes its diagnostics to a
# file of its own so that the report below is in source order.
i=0
pids=()
for file in "${sources[@]}"; do
  i=$((i + 1))
  (
    "$CXX" "${flags[@]}" "${includes[@]}" "$file" >"$work/$i.log" 2>&1 || touch "$work/$i.failed"
    posix_includes "$file" "$work/$i.log" >>"$work/$i.log"
    grep -q ': error: includes <' "$work/$i.log" && touch "$work/$i.failed"
    true
  ) &
  pids+=($!)
  if [ ${#pids[@]} -ge 3 ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
wait

failed=0
errors=0
i=0
for file in "${sources[@]}"; do
  i=$((i + 1))
  [ -e "$work/$i.failed" ] || continue
  failed=$((failed + 1))
  echo "FAIL $file"
  # Each error as "file:line:column: error: ...", with the include chain
  # and the notes that belong to it (a warning's chain is dropped with it).
  awk '
    /^In file included from |^ +from / { chain = chain "  " $0 "\n"; next }
    /: (fatal )?error: |: note: / { printf "%s  %s\n", chain, $0 }
    /: [a-z ]+: / { chain = "" }' "$work/$i.log"
  errors=$((errors + $(grep -cE ': (fatal )?error: ' "$work/$i.log" || true)))
done

echo "windows check: ${#sources[@]} sources, $failed failed, $errors errors"
[ "$failed" -eq 0 ]
