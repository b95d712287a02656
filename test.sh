#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on Qt's offscreen
# platform. The exit code is the tests' result.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/setup.sh
source "$here/scripts/setup.sh"
velmiro_setup

build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The fuzz targets (the recogniser, the mail reader, the exports), built by
# clang with libFuzzer, ASan and UBSan, a few seconds each from their seeds.
fuzz="$here/build/fuzz"
cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMIRO_FUZZ=ON -DVELMIRO_BUILD_TESTS=OFF -DVELMIRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz" --target velmiro_fuzzers
ctest --test-dir "$fuzz" --output-on-failure -j "$(nproc)"
