#!/usr/bin/env bash
# Kills an import into the list on a server at each of its system calls in
# turn (strace's syscall injection), or fails the call with FAIL=ERRNO, and
# checks what the server holds, as psql sees it:
#   each batch of the import is there whole or not at all;
#   what the import said it stored is there, what it said failed is not;
#   the next run of the same import goes through and stores each customer once.
# The server is the tests' own (VELMIRO_TEST_PG names its socket directory);
# each try starts from a copy of one database.
#
#   kill_server_import.sh IMPORT_TOOL [STRIDE]
#
# STRIDE n tries every n-th call only (for a quick run). Needs strace, psql.
set -euo pipefail
tool=$(realpath "$1")
stride=${2:-1}
fail=${FAIL:-}
socket=$(cat "$VELMIRO_TEST_PG")
count=300 batch=100

work=$(mktemp -d)
base=velmiro_probe_$$
admin() { psql -X -q -A -t -h "$socket" -U postgres -d "${2:-postgres}" -c "$1"; }
cleanup() {
    admin "DROP DATABASE IF EXISTS ${base}_try WITH (FORCE)" >/dev/null 2>&1 || true
    admin "DROP DATABASE IF EXISTS ${base} WITH (FORCE)" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
connection() { echo "host='$socket' dbname=$1 user=postgres"; }

# The template: a list with customers of its own, none of the import's.
admin "CREATE DATABASE $base" >/dev/null
"$tool" "$(connection "$base")" 0 "$batch" >/dev/null
admin "INSERT INTO meibo (\"申込者名\", \"住所\", \"電話番号\") SELECT '先客' || n, '所' || n, '0' || n FROM generate_series(1, 20) n" "$base" >/dev/null
fresh() {
    admin "DROP DATABASE IF EXISTS ${base}_try WITH (FORCE)" >/dev/null 2>&1
    admin "CREATE DATABASE ${base}_try TEMPLATE $base" >/dev/null
}
# Customers of batch b (0, 1, 2) in the list.
inBatch() { admin "SELECT count(*) FROM meibo WHERE \"申込者名\" IN (SELECT '取顧客' || n FROM generate_series($(( $1 * batch )), $(( $1 * batch + batch - 1 ))) n)" "${base}_try"; }
rows() { admin "SELECT count(*) FROM meibo" "${base}_try"; }

fresh
strace -f -qq -o "$work/trace" "$tool" "$(connection "${base}_try")" "$count" "$batch" >/dev/null
mapfile -t points < <(awk '
    { line = $0; sub(/^[0-9]+ +/, "", line); name = line; sub(/\(.*/, "", name); count[name]++ }
    /velmiro-import-tool-start/ { started = 1; next }
    started && name ~ /^[a-z_0-9]+$/ { print name ":" count[name] }
' "$work/trace")
echo "import into the server: ${#points[@]} system calls, trying every $stride"

failures=0
for ((k = 0; k < ${#points[@]}; k += stride)); do
    point=${points[k]}
    name=${point%%:*}
    nth=${point##*:}
    fresh
    if [ -n "$fail" ]; then inject="inject=$name:error=$fail:when=$nth"; else inject="inject=$name:signal=KILL:when=$nth"; fi
    said=$( (strace -f -qq -o /dev/null -e "$inject" "$tool" "$(connection "${base}_try")" "$count" "$batch" 2>/dev/null) 2>/dev/null || true)
    problem=""
    whole=0
    for b in 0 1 2; do
        n=$(inBatch $b)
        case $n in 0) ;; "$batch") whole=$((whole + 1)) ;; *) problem+=" batch $b holds $n of $batch;" ;; esac
    done
    if [ -n "$said" ]; then
        stored=$(echo "$said" | awk '{print $2}')
        [ "$stored" = $((whole * batch)) ] || problem+=" said '$said', the server holds $whole batches;"
    fi
    again=$("$tool" "$(connection "${base}_try")" "$count" "$batch" 2>&1) || problem+=" the next import failed: $again;"
    [ "$again" = "stored $(( count - whole * batch )) already $(( whole * batch )) failed 0" ] || problem+=" the next import said '$again';"
    [ "$(rows)" = $((20 + count)) ] || problem+=" the list holds $(rows) rows;"
    if [ -n "$problem" ]; then
        echo "at $point:$problem"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -gt 0 ]; then
    echo "$failures of the tried calls left something wrong"
    exit 1
fi
echo "every tried call left the server's list sound"
