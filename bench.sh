#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and prints
# one table: each case's time in Velmiro against the same database work done
# directly with SQLite (the floor). Extra arguments go to the benchmark binary,
# e.g. --velmiro_sizes=0,10000 or --benchmark_filter=paste.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/setup.sh
source "$here/scripts/setup.sh"
velmiro_setup

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMIRO_BUILD_TESTS=OFF -DVELMIRO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target velmiro_bench
export QT_QPA_PLATFORM=offscreen
# The server cases' own PostgreSQL, as durable as a shop's; stopped at the end.
export VELMIRO_BENCH_PG="$build/pg_server.dir"
VELMIRO_PG_DURABLE=1 "$here/tests/support/pg_cluster.sh" start "$VELMIRO_BENCH_PG" >&2
# The receiving case's own Dovecot, as the tests start it.
export VELMIRO_TEST_DOVECOT="$build/dovecot_server.state"
"$here/tests/support/dovecot.sh" start "$VELMIRO_TEST_DOVECOT" >&2
trap '"$here/tests/support/pg_cluster.sh" stop "$VELMIRO_BENCH_PG"; "$here/tests/support/dovecot.sh" stop "$VELMIRO_TEST_DOVECOT"' EXIT
log="$build/bench-log.txt"
echo "velmiro: running the benchmarks (about ten minutes); Google Benchmark's own output goes to $log" >&2
if ! "$build/bench/velmiro_bench" --benchmark_repetitions=5 --benchmark_min_time=0.5 \
     --benchmark_color=false --velmiro_table="$build/bench-table.md" "$@" 2>"$log"; then
  tail -n 30 "$log" >&2
  exit 1
fi
