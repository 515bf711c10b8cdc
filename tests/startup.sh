#!/usr/bin/env bash
# Nothing of the programs' own runs before main or after it returns: no
# static initialiser in their objects, and no exit handler registered.
set -euo pipefail
status=0
for program in "$@"; do
    if nm "$program" | grep -q '_GLOBAL__sub_I'; then
        echo "$(basename "$program"): static initialisers:"
        nm -C "$program" | grep '_GLOBAL__sub_I'
        status=1
    fi
    if nm -u "$program" | grep -q -E '^ *U (__cxa_atexit|atexit)(@|$)'; then
        echo "$(basename "$program"): registers an exit handler:"
        nm -u "$program" | grep -E '(__cxa_atexit|atexit)'
        status=1
    fi
done
exit $status
