# Timing helpers for the benchmark scripts; sourced, not run.

# Wall time of a command in seconds, its output discarded.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# The smallest of its arguments.
min() { printf '%s\n' "$@" | sort -g | head -n 1; }
