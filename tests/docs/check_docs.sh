#!/bin/bash
# Checks what the documents promise a reader: every relative link (and its #section) leads
# somewhere, and every command line in README.md's code blocks that starts with build/bin/ runs,
# with status 0, on the sample maps.
# Usage: tests/docs/check_docs.sh SOURCE_DIR BIN_DIR
set -uo pipefail
export LC_ALL=C.UTF-8

source_dir=$(cd "${1:?usage: check_docs.sh SOURCE_DIR BIN_DIR}" && pwd)
bin_dir=$(cd "${2:?usage: check_docs.sh SOURCE_DIR BIN_DIR}" && pwd)
documents=(README.md docs/guide.md CONTRIBUTING.md bench/README.md)
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The lines of a Markdown file outside its fenced code blocks.
prose() {
  awk '/^ *```/ { fenced = !fenced; next } !fenced' "$1"
}

# The anchors of a file's headings, made as the hosting sites make them: lower case, punctuation
# dropped, spaces turned into hyphens.
anchors() {
  prose "$1" | sed -n 's/^#\{1,6\} \+//p' | tr '[:upper:]' '[:lower:]' |
    sed 's/[^[:alnum:] _-]//g; s/ /-/g'
}

for document in "${documents[@]}"; do
  path=$source_dir/$document
  [ -f "$path" ] || { fail "$document is missing"; continue; }
  directory=$(dirname "$path")
  while IFS= read -r link; do
    case $link in
      http://* | https://* | mailto:*) continue ;;
    esac
    target=${link%%#*}
    anchor=
    [[ $link == *#* ]] && anchor=${link#*#}
    if [ -z "$target" ]; then
      target_path=$path
    else
      target_path=$directory/$target
    fi
    if [ ! -e "$target_path" ]; then
      fail "$document links to $link, which does not exist"
    elif [ -n "$anchor" ] && ! anchors "$target_path" | grep -qxF -- "$anchor"; then
      fail "$document links to $link, which has no such section"
    fi
  done < <(prose "$path" | grep -oE '\]\([^) ]+\)' | sed 's/^](//; s/)$//')
done

# README.md's command lines, in order, in a folder holding the samples, so that a line may use
# what an earlier one wrote.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/samples" "$work/samples"
commands=0
while IFS= read -r line; do
  command=${line%%#*}  # a comment after the command
  command=${command//build\/bin\//$bin_dir\/}
  commands=$((commands + 1))
  if ! output=$(cd "$work" && bash -o pipefail -c "$command" 2>&1 >/dev/null); then
    fail "README.md's command failed: $line"$'\n'"$output"
  fi
done < <(awk '/^ *```/ { fenced = !fenced; next } fenced' "$source_dir/README.md" |
  grep -E '^build/bin/')
[ "$commands" -gt 0 ] || fail "README.md has no command lines starting with build/bin/"

[ "$failures" -eq 0 ] && echo "documents: links and $commands README commands checked"
exit $((failures > 0))
