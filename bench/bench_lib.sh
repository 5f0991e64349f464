# Shared by the benchmarks' run.sh scripts (sourced): timing, medians, ratios.
# On a machine shared with other work the two sides of a comparison run in
# turn (A, B, A, B ...), so that a busy spell slows both, and the median of
# each side counts.

now() { date +%s.%N; }

# timed COMMAND...: runs the command, output discarded; prints its wall
# seconds and its CPU seconds (user + system, all threads and children).
# The CPU time hardly moves with the machine's load; the wall time does.
# Fails when the command fails.
timed() {
  local TIMEFORMAT='%3R %3U %3S' out
  out=$({ time "$@" >/dev/null 2>&1; } 2>&1; echo "status $?")
  echo "$out" | awk '$1 == "status" { bad = $2 != 0 } NF == 3 { t = sprintf("%.3f %.3f", $1, $2 + $3) } END { if (bad || t == "") exit 1; print t }'
}

# Median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

# sum A B ...: the numbers added up, three decimals.
sum() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.3f\n", s }'; }
