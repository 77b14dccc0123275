#!/usr/bin/env bash
# The man pages render without a warning: groff with every warning on, and
# mandoc's lint where it is installed. Skips (77) when neither is there.
set -uo pipefail
man_dir=$1/docs/man
ran=0 failures=0
for page in "$man_dir"/sveltix.1 "$man_dir"/Purgr17.1; do
  if command -v groff >/dev/null; then
    ran=1
    out=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$out" ] || { echo "groff on ${page##*/}:"; echo "$out"; failures=$((failures + 1)); }
  fi
  if command -v mandoc >/dev/null; then
    ran=1
    out=$(mandoc -T lint -W warning "$page" 2>&1)
    [ -z "$out" ] || { echo "mandoc on ${page##*/}:"; echo "$out"; failures=$((failures + 1)); }
  fi
done
[ "$ran" -eq 1 ] || { echo "neither groff nor mandoc is installed"; exit 77; }
exit $((failures > 0))
