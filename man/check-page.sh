#!/bin/sh
# Checks a manual page as readers of manual pages see it:
#   check-page.sh PAGE [PROGRAM]
# man formats PAGE without a warning, lexgrog reads its NAME line for whatis and apropos, and,
# given PROGRAM, every option that `PROGRAM --help` lists is described under OPTIONS, its tag
# shown at the section's own indent, not nested under another option.
set -eu
page=$1

# No preprocessors, as man-db runs none for a page that asks for none.
warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s: man warns:\n%s\n' "$page" "$warnings" >&2
  exit 1
fi

lexgrog "$page"

if [ $# -ge 2 ]; then
  # The options the page describes: those in the tag of each tagged paragraph under OPTIONS.
  described=$(sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p;};}' "$page" |
    grep -o -E -- '\\-(\\-)?[a-z][a-z\\-]*' | sed 's/\\-/-/g')
  # The section as man shows it; its tags stand at the indent of its first line.
  shown=$(MANROFFSEQ='' MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null |
    sed -n '/^OPTIONS$/,/^[A-Z]/{/^ /p;}')
  indent=$(printf '%s\n' "$shown" | sed -n '1s/^\( *\).*/\1/p')
  missing=0
  for option in $("$2" --help | grep -o -E -- '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]*//' |
    sort -u); do
    if ! printf '%s\n' "$described" | grep -q -x -F -- "$option"; then
      echo "$page: $option, listed by --help, is not described under OPTIONS" >&2
      missing=1
    elif ! printf '%s\n' "$shown" | grep -q -E -- "^$indent(-[a-z], )?$option([ ,=]|\$)"; then
      echo "$page: $option is not shown at the indent of the other options" >&2
      missing=1
    fi
  done
  exit $missing
fi
