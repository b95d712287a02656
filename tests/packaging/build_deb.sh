# Sourced by the package checks: builds the Debian package of the configured and
# built tree $build into a temporary $work (removed on exit) and sets $deb.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/velmiro_*.deb)
deb=${debs[0]}
