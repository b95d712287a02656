#!/usr/bin/env bash
# Runs one fuzz target for FUZZ_SECONDS (default 5) from its seeds; new inputs
# go to a temporary corpus, never into the tree. A crash, leak or sanitizer
# report fails the run and leaves the input in the current directory.
#   run_fuzzer.sh FUZZER SEED_DIR
set -euo pipefail
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
exec "$1" "$corpus" "$2" -max_total_time="${FUZZ_SECONDS:-5}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1
