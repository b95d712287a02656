#!/usr/bin/env bash
# Installs what is missing, builds a release build into build/package (or the
# directory given) and makes the Debian package there with CPack.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/setup.sh
source "$here/scripts/setup.sh"
velmiro_setup

build=$(realpath -m "${1:-$here/build/package}")
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMIRO_BUILD_TESTS=OFF \
  -DVELMIRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/velmiro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velmiro_*.deb)
echo "velmiro: built $deb"
echo "velmiro: install it with: sudo apt install $deb"
