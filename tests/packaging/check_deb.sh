#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree with CPack, lists
# it, and checks that it holds the program, a valid menu entry and the icons
# the entry names, and that it depends on what Qt only loads at run time.
set -euo pipefail
build=${1:?usage: check_deb.sh BUILD_DIR}

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/velmiro_*.deb)
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -x "$deb" "$work/root"
root=$work/root

failed=0
fail() { echo "FAIL: $*"; failed=1; }

entry=$root/usr/share/applications/velmiro.desktop
for f in usr/bin/velmiro usr/share/applications/velmiro.desktop \
         usr/share/icons/hicolor/32x32/apps/velmiro.png \
         usr/share/icons/hicolor/256x256/apps/velmiro.png \
         usr/share/icons/hicolor/scalable/apps/velmiro.svg; do
  [ -f "$root/$f" ] || fail "/$f is not in the package"
done
[[ -x $root/usr/bin/velmiro && $(file -b "$root/usr/bin/velmiro") == ELF*executable* ]] ||
  fail "/usr/bin/velmiro is not an executable program"

if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects velmiro.desktop"
  # The launcher looks up Exec on PATH and Icon in the icon theme.
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root/usr/bin/$exec_cmd" ] || fail "Exec=$exec_cmd is not the packaged /usr/bin program"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "Icon=$icon has no 32x32 icon in hicolor"
  grep -q '^Name\[ja\]=' "$entry" || fail "no Japanese Name"
  grep -q '^Comment\[ja\]=' "$entry" || fail "no Japanese Comment"
  grep -q '^Categories=.*Office;' "$entry" || fail "not in the Office category"
fi

# Icon themes file icons by their real size.
for size in 32 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/velmiro.png
  [[ -f $png && $(file -b "$png") != "PNG image data, $size x $size,"* ]] &&
    fail "${size}x${size}/apps/velmiro.png is not $size x $size: $(file -b "$png")"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# libqt6widgets6 comes from dpkg-shlibdeps; the others are loaded at run time.
for dep in libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep"
done

[ "$failed" -eq 0 ] && echo "OK: package contents, menu entry and dependencies"
exit "$failed"
