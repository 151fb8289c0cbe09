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

# Fails unless every argument is an executable file.
require() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (make build)" >&2; exit 2; }
  done
}

# Writes the generated map of 1,000,000 entries of BUILD's generate-map to FILE and reads it once,
# so that every timed run reads it from the page cache.
large_map() {
  "$1/bin/generate-map" 1000000 > "$2"
  cat "$2" > /dev/null
}
