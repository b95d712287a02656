#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Velmiro in the
# current directory, where it keeps its customer list meibo.mdb.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/setup.sh
source "$here/scripts/setup.sh"
velmiro_setup

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMIRO_BUILD_TESTS=OFF \
  -DVELMIRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target velmiro

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "velmiro: no display found; start it under a virtual one with: xvfb-run -a $build/app/velmiro" >&2
  exit 1
fi
exec "$build/app/velmiro" "$@"
