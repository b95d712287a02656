#!/usr/bin/env bash
# Kills a backup, a restore or the upgrade of an older list at each of its
# system calls in turn (strace's syscall injection) and checks what is left,
# as the next Velmiro finds it:
#   meibo.mdb is whole and holds either the old list or the backup's;
#   every kept .bak is whole and holds the old list;
#   the backup read is unchanged, with nothing written beside it;
#   a backup's target is missing, as it was, or a whole copy of the list;
#   an upgraded list is the old one or the upgraded one, never between, and
#   its kept copy (meibo.mdb.v1-*.bak) the old one;
#   the next run of the same action succeeds and sweeps the killed one's copies.
# With FAIL=ERRNO (e.g. EIO, ENOSPC) the call fails with that error instead of
# the process being killed; the action must then fail or succeed cleanly.
#
#   kill_every_step.sh STORE_TOOL restore|backup|upgrade [delete|wal] [STRIDE]
#
# The upgrade starts from the older release's list beside this script
# (fixtures/v1_meibo.mdb).
# STRIDE n tries every n-th call only (for a quick run). Needs strace, sqlite3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(realpath "$1")
action=$2
mode=${3:-delete}
stride=${4:-1}
fail=${FAIL:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows() { sqlite3 "$1" "SELECT rowid, quote(\"申込者名\"), hex(\"申込者名\"), quote(\"郵便番号\"), quote(\"都道府県\"),
                     quote(\"住所\"), quote(\"電話番号\") FROM meibo ORDER BY rowid" | md5sum | cut -d' ' -f1; }
schema() { sqlite3 "$1" "PRAGMA application_id; SELECT type, name, sql FROM sqlite_schema ORDER BY name" | md5sum | cut -d' ' -f1; }
whole() { [ "$(sqlite3 "$1" "PRAGMA integrity_check" 2>&1)" = ok ]; }

# The situation every try starts from: a list, a backup of an earlier state
# of it (restore) or an older backup at the target (backup).
template=$work/template
mkdir -p "$template/backups"
(
    cd "$template"
    if [ "$action" = upgrade ]; then
        cp "$here/fixtures/v1_meibo.mdb" meibo.mdb
        "$tool" backup backups/list.mdb
    else
        "$tool" create 20 >/dev/null
        "$tool" backup backups/list.mdb
        "$tool" add N 15 >/dev/null
    fi
    if [ "$mode" = wal ]; then
        # Another program's WAL with customers committed only there, left
        # as a killed program leaves it (no checkpoint when it closed).
        sqlite3 -cmd ".dbconfig no_ckpt_on_close on" meibo.mdb \
            "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;
             INSERT INTO meibo VALUES ('W1', '', '', 'WAL', ''), ('W2', '', '', 'WAL', '');" >/dev/null
        [ -s meibo.mdb-wal ] || { echo "no WAL was left"; exit 1; }
    fi
)
old=$(rows "$template/meibo.mdb")
saved=$(rows "$template/backups/list.mdb")
savedBytes=$(md5sum <"$template/backups/list.mdb")
case $action in
    restore) args=(restore backups/list.mdb) ;;
    backup) args=(backup backups/list.mdb) ;;
    upgrade) args=(upgrade) ;;
esac
oldSchema=$(schema "$template/meibo.mdb")

# Every call of the action once, by name and number: strace counts each
# system call apart, so the n-th call overall is the i-th call of its kind.
rm -rf "$work/probe" && cp -a "$template" "$work/probe"
(cd "$work/probe" && strace -qq -o "$work/trace" "$tool" "${args[@]}" >/dev/null)
newSchema=$(schema "$work/probe/meibo.mdb")
if [ "$action" = upgrade ] && [ "$newSchema" = "$oldSchema" ]; then echo "the upgrade changed nothing"; exit 1; fi
mapfile -t points < <(awk '
    { name = $0; sub(/\(.*/, "", name); count[name]++ }
    /velmiro-store-tool-start/ { started = 1; next }
    started && name ~ /^[a-z_0-9]+$/ { print name ":" count[name] }
' "$work/trace")
echo "$action ($mode): ${#points[@]} system calls, trying every $stride"

failures=0
check() {
    local dir=$1 point=$2 problem=""
    cd "$dir"
    whole meibo.mdb || problem+=" meibo.mdb not whole;"
    local now
    now=$(rows meibo.mdb)
    if [ "$action" = restore ]; then
        [ "$now" = "$old" ] || [ "$now" = "$saved" ] || problem+=" meibo.mdb holds neither list;"
    elif [ "$action" = upgrade ]; then
        [ "$now" = "$old" ] || problem+=" the upgrade changed the customers;"
        local shape
        shape=$(schema meibo.mdb)
        [ "$shape" = "$oldSchema" ] || [ "$shape" = "$newSchema" ] || problem+=" meibo.mdb is half upgraded;"
    else
        [ "$now" = "$old" ] || problem+=" meibo.mdb changed by a backup;"
        if [ -e backups/list.mdb ]; then
            local target
            target=$(rows backups/list.mdb)
            whole backups/list.mdb && { [ "$target" = "$saved" ] || [ "$target" = "$old" ]; } ||
                problem+=" the target is half a copy;"
        fi
    fi
    for kept in meibo.mdb.*.bak; do
        [ -e "$kept" ] || continue
        { whole "$kept" && [ "$(rows "$kept")" = "$old" ]; } || problem+=" $kept is not the old list;"
        case $kept in meibo.mdb.v1-*) [ "$(schema "$kept")" = "$oldSchema" ] || problem+=" $kept is upgraded;" ;; esac
    done
    if [ "$action" = restore ]; then
        [ "$(md5sum <backups/list.mdb)" = "$savedBytes" ] || problem+=" the backup was written to;"
        ls backups | grep -qv '^list\.mdb$' && problem+=" files beside the backup: $(ls backups | tr '\n' ' ');"
    fi
    # The next run goes through and sweeps what the killed one left.
    "$tool" "${args[@]}" >/dev/null 2>"$dir.err" || problem+=" the next $action failed: $(cat "$dir.err");"
    if [ "$action" = restore ] && [ "$(rows meibo.mdb)" != "$saved" ]; then problem+=" the next restore did not restore;"; fi
    if [ "$action" = upgrade ]; then
        [ "$(schema meibo.mdb)" = "$newSchema" ] || problem+=" the next upgrade did not upgrade;"
        [ "$(rows meibo.mdb)" = "$old" ] || problem+=" the next upgrade changed the customers;"
        ls meibo.mdb.v1-*.bak >/dev/null 2>&1 || problem+=" no copy was kept;"
    fi
    local left
    left=$(find . -name '.*.copy-*.tmp*' | tr '\n' ' ')
    [ -z "$left" ] || problem+=" left: $left;"
    cd - >/dev/null
    if [ -n "$problem" ]; then
        echo "at $point:$problem"
        failures=$((failures + 1))
    fi
}

for ((k = 0; k < ${#points[@]}; k += stride)); do
    point=${points[k]}
    name=${point%%:*}
    nth=${point##*:}
    dir=$work/try
    rm -rf "$dir" "$dir.err" && cp -a "$template" "$dir"
    if [ -n "$fail" ]; then
        inject="inject=$name:error=$fail:when=$nth"
    else
        inject="inject=$name:signal=KILL:when=$nth"
    fi
    (cd "$dir" && strace -qq -o /dev/null -e "$inject" "$tool" "${args[@]}" >/dev/null 2>&1) 2>/dev/null || true
    check "$dir" "$point"
done
if [ "$failures" -gt 0 ]; then
    echo "$failures of the tried calls left something wrong"
    exit 1
fi
echo "every tried call left the files sound"
