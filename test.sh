#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on Qt's offscreen
# platform, twice: in the normal build (g++) and in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), where any report
# fails its test; then the fuzz targets for a few seconds each. The exit code
# is the tests' result.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/setup.sh
source "$here/scripts/setup.sh"
velmiro_setup

build="$here/build/test"
asan="$here/build/asan"
fuzz="$here/build/fuzz"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# clang for the sanitized tree: a second compiler's warnings, and its
# -Wdangling-gsl, which g++ does not have. Debug keeps Qt's own assertions on.
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMIRO_SANITIZE=ON >/dev/null
# The fuzz targets (the recogniser, the mail reader, the exports), built by
# clang with libFuzzer, ASan and UBSan, a few seconds each from their seeds.
cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMIRO_FUZZ=ON -DVELMIRO_BUILD_TESTS=OFF -DVELMIRO_BUILD_BENCH=OFF >/dev/null
# One build after the other, each with every core; then the tests of the two
# trees at once, half the cores each, and the fuzzers after them.
cmake --build "$build"
cmake --build "$asan"
cmake --build "$fuzz" --target velmiro_fuzzers

export QT_QPA_PLATFORM=offscreen
jobs=$((($(nproc) + 1) / 2))
ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$build/ctest.log" 2>&1 &
plain=$!
ctest --test-dir "$asan" --output-on-failure -j "$jobs" >"$asan/ctest.log" 2>&1 &
sanitized=$!
rc=0
wait "$plain" || rc=1
wait "$sanitized" || rc=1
echo "== tests, normal build ($build)"
cat "$build/ctest.log"
echo "== tests under ASan and UBSan ($asan)"
cat "$asan/ctest.log"
echo "== fuzz targets ($fuzz)"
ctest --test-dir "$fuzz" --output-on-failure -j "$(nproc)" || rc=1
exit "$rc"
