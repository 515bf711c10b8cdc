#!/usr/bin/env bash
# A program run without a display: the whole report, exit status 0, the
# plotting layer's warning, and the same output whatever the arguments.
set -euo pipefail
program=$1
out=$(env -u DISPLAY "$program"; echo "status $?")
with_args=$(env -u DISPLAY "$program" --help -x 42 "some words"; echo "status $?")
[ "$out" = "$with_args" ] || { echo "arguments changed the output"; exit 1; }
case "$out" in
    *"ENDEstatus 0") ;;
    *) echo "does not end with ENDE and status 0:"; echo "$out" | tail -n 5; exit 1 ;;
esac
[ "$(grep -c '^neachstes Niveau $' <<<"$out")" -eq 6 ] || { echo "not six levels"; exit 1; }
grep -q -i 'display' <<<"$out" || { echo "no warning about the missing display"; exit 1; }
