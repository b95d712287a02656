#!/usr/bin/env bash
# Kills the postal update at each of its system calls in turn (strace's
# syscall injection), or fails the call with FAIL=ERRNO (EIO, ENOSPC), and
# checks what the next Velmiro finds in the user's data directory:
#   the table in use is whole: the one of an earlier update, or the new one;
#   nothing but the table is left there once the next update has run;
#   the next update goes through, or finds the data not newer.
#
#   kill_postal_update.sh POSTAL_TOOL [STRIDE]
#
# STRIDE n tries every n-th call only (for a quick run). Needs strace.
set -euo pipefail
tool=$(realpath "$1")
stride=${2:-1}
fail=${FAIL:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The earlier update's table, the one a try starts from; then a newer file.
mkdir -p "$work/template/velmiro"
"$tool" national "$work/KEN_ALL.CSV"
touch -d 2025-12-31 "$work/KEN_ALL.CSV"
XDG_DATA_HOME=$work/template "$tool" update "$work/KEN_ALL.CSV" >/dev/null
before=$(XDG_DATA_HOME=$work/template "$tool" table)
touch -d 2026-06-30 "$work/KEN_ALL.CSV"
[ "${before%% *}" = user ] || { echo "the earlier update left no table: $before"; exit 1; }

rm -rf "$work/probe" && cp -a "$work/template" "$work/probe"
(XDG_DATA_HOME=$work/probe strace -f -qq -o "$work/trace" "$tool" update "$work/KEN_ALL.CSV" >/dev/null)
after=$(XDG_DATA_HOME=$work/probe "$tool" table)
mapfile -t points < <(awk '
    { line = $0; sub(/^[0-9]+ +/, "", line); name = line; sub(/\(.*/, "", name); count[name]++ }
    /velmiro-postal-tool-start/ { started = 1; next }
    started && name ~ /^[a-z_0-9]+$/ { print name ":" count[name] }
' "$work/trace")
echo "postal update: ${#points[@]} system calls, trying every $stride"

failures=0
for ((k = 0; k < ${#points[@]}; k += stride)); do
    point=${points[k]}
    name=${point%%:*}
    nth=${point##*:}
    dir=$work/try
    rm -rf "$dir" && cp -a "$work/template" "$dir"
    if [ -n "$fail" ]; then inject="inject=$name:error=$fail:when=$nth"; else inject="inject=$name:signal=KILL:when=$nth"; fi
    (XDG_DATA_HOME=$dir strace -f -qq -o /dev/null -e "$inject" "$tool" update "$work/KEN_ALL.CSV" >/dev/null 2>&1) 2>/dev/null || true
    problem=""
    now=$(XDG_DATA_HOME=$dir "$tool" table 2>/dev/null || echo none)
    [ "$now" = "$before" ] || [ "$now" = "$after" ] || problem+=" the table in use is '$now';"
    result=$(XDG_DATA_HOME=$dir "$tool" update "$work/KEN_ALL.CSV" 2>&1) || problem+=" the next update failed;"
    [ "$result" = 0 ] || [ "$result" = 1 ] || problem+=" the next update gave $result;"
    [ "$(XDG_DATA_HOME=$dir "$tool" table 2>/dev/null)" = "$after" ] || problem+=" the next update did not take;"
    left=$(cd "$dir/velmiro" && ls -A | grep -vx 'postal-codes.bin' | tr '\n' ' ' || true)
    [ -z "$left" ] || problem+=" left: $left;"
    if [ -n "$problem" ]; then
        echo "at $point:$problem"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -gt 0 ]; then
    echo "$failures of the tried calls left something wrong"
    exit 1
fi
echo "every tried call left the table sound"
