# Timing helpers for the benchmark scripts; sourced, not run.

# Wall time of a command in seconds, its output written to FILE (the first argument). What it
# says on standard error (map2script's warnings) is neither timed into a terminal nor shown; a
# command that fails is said and ends the benchmark.
seconds_into() {
  local file=$1 start end
  shift
  start=$(date +%s%N)
  "$@" > "$file" 2> /dev/null || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# Wall time of a command in seconds, its output discarded.
seconds() { seconds_into /dev/null "$@"; }

# The peak memory of a command in KB, its output and what it says on standard error discarded.
peak_kb_of() {
  local report
  report=$(mktemp)
  /usr/bin/time -f %M -o "$report" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  tail -n 1 "$report"
  rm -f "$report"
}

# The median of its arguments: the middle one, or the mean of the two in the middle.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) printf "%.4f\n", v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2
  }'
}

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

# Times `wc -l FILE` and TOOL on FILE, with its default threads and with one, reading FILE by name
# and through a pipe, in ROUNDS alternating rounds; sets wc_median, tool_median, one_median,
# piped_median and piped_one_median to the median time of each.
time_against_wc() {
  local tool=$1 file=$2 rounds=$3 i
  local wc_times=() tool_times=() one_times=() piped_times=() piped_one_times=()
  # The file is passed in, not read from this function's locals: a caller's own may hide them.
  piped() { cat "$1" | "${@:2}"; }
  for ((i = 0; i < rounds; i++)); do
    wc_times+=("$(seconds wc -l "$file")")
    tool_times+=("$(seconds "$tool" "$file")")
    one_times+=("$(seconds "$tool" --threads=1 "$file")")
    piped_times+=("$(seconds piped "$file" "$tool")")
    piped_one_times+=("$(seconds piped "$file" "$tool" --threads=1)")
  done
  wc_median=$(median "${wc_times[@]}")
  tool_median=$(median "${tool_times[@]}")
  one_median=$(median "${one_times[@]}")
  piped_median=$(median "${piped_times[@]}")
  piped_one_median=$(median "${piped_one_times[@]}")
}

# Prints what time_against_wc measured for the command named `name`, with its peak memory of
# `peak_kb` KB: `target` follows its ratio, `threads_target` the threads' ratio.
report_against_wc() {
  local name=$1 rounds=$2 peak_kb=$3 target=$4 threads_target=${5:-}
  printf 'processors:      %d\n' "$(nproc)"
  printf 'wc -l:           %.3f s (median of %d)\n' "$wc_median" "$rounds"
  printf '%-16s %.3f s (median of %d)\n' "$name:" "$tool_median" "$rounds"
  printf '  --threads=1:   %.3f s (median of %d)\n' "$one_median" "$rounds"
  printf 'standard input:  %.3f s, --threads=1: %.3f s (median of %d)\n' "$piped_median" \
    "$piped_one_median" "$rounds"
  awk -v tool="$tool_median" -v one="$one_median" -v wc="$wc_median" -v kb="$peak_kb" \
    -v piped="$piped_median" -v piped_one="$piped_one_median" -v target="$target" \
    -v threads_target="$threads_target" 'BEGIN {
    printf "ratio:           %.2f %s\n", tool / wc, target
    printf "  --threads=1:   %.2f\n", one / wc
    printf "threads vs one:  %.2f on the file, %.2f on standard input%s\n",
      tool / one, piped / piped_one, threads_target == "" ? "" : " " threads_target
    printf "peak memory:     %.1f MB (target: under 16 MB)\n", kb / 1024
  }'
}

# The thread counts of a curve: 1, 2, 4, 8 and one for each processor, those up to the
# processors and no more than 256, each once.
curve_threads() {
  local processors
  processors=$(nproc)
  printf '%s\n' 1 2 4 8 "$processors" | awk -v p="$processors" '$1 <= p && $1 <= 256' | sort -nu
}

# Times `wc -l FILE` and `COMMAND... --threads=N FILE` for each N of curve_threads, the output
# discarded and written into a fresh file, in ROUNDS alternating rounds, and prints each median
# and its ratio to `wc -l`. Sets curve_wc_median, and curve_null[N] and curve_file[N] to the
# medians for N threads. Usage: threads_curve ROUNDS FILE COMMAND...
declare -A curve_null curve_file
threads_curve() {
  local rounds=$1 file=$2 i n out
  shift 2
  local threads=() wc_times=()
  mapfile -t threads < <(curve_threads)
  declare -A null_times file_times
  out=$(mktemp)
  for ((i = 0; i < rounds; i++)); do
    wc_times+=("$(seconds wc -l "$file")")
    for n in "${threads[@]}"; do
      null_times[$n]+=" $(seconds "$@" --threads="$n" "$file")"
      rm -f "$out"
      file_times[$n]+=" $(seconds_into "$out" "$@" --threads="$n" "$file")"
    done
  done
  rm -f "$out"
  curve_wc_median=$(median "${wc_times[@]}")
  printf 'threads curve, medians of %d alternating rounds; wc -l %.3f s:\n' "$rounds" \
    "$curve_wc_median"
  printf '  threads   into /dev/null      into a file\n'
  for n in "${threads[@]}"; do
    # shellcheck disable=SC2086  # the times are words
    curve_null[$n]=$(median ${null_times[$n]})
    # shellcheck disable=SC2086
    curve_file[$n]=$(median ${file_times[$n]})
    awk -v n="$n" -v null="${curve_null[$n]}" -v file="${curve_file[$n]}" \
      -v wc="$curve_wc_median" 'BEGIN {
      printf "  %7d   %.3f s %5.2f      %.3f s %5.2f\n", n, null, null / wc, file, file / wc
    }'
  done
}
