#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree with CPack, lists
# it, and checks that it holds the program, hardened, a valid menu entry and the
# icons the entry names, its documentation and metadata, and that it depends on
# what Qt only loads at run time.
set -euo pipefail
build=${1:?usage: check_deb.sh BUILD_DIR}

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file readelf gzip man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (scripts/setup.sh installs it)"; exit 1; }
done

# shellcheck source=tests/packaging/build_deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build_deb.sh"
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
         usr/share/icons/hicolor/scalable/apps/velmiro.svg \
         usr/share/doc/velmiro/copyright usr/share/doc/velmiro/changelog.gz \
         usr/share/man/man1/velmiro.1.gz usr/share/metainfo/example.velmiro.Velmiro.metainfo.xml \
         usr/share/velmiro/postal-codes.bin usr/share/velmiro/names.bin usr/libexec/velmiro/velmiro-access-reader \
         usr/share/velmiro/guide/index.md; do
  [ -f "$root/$f" ] || fail "/$f is not in the package"
done
for program in usr/bin/velmiro usr/libexec/velmiro/velmiro-access-reader; do
  [[ -x $root/$program && $(file -b "$root/$program") == ELF*executable* ]] ||
    fail "/$program is not an executable program"
done

# The packaged program finds the packaged postal table beside it (../share/velmiro).
if [ -x "$root/usr/bin/velmiro" ]; then
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u VELMIRO_POSTAL_TABLE -u VELMIRO_NAMES_TABLE XDG_DATA_HOME="$work/none" LANG=C.UTF-8 \
    "$root/usr/bin/velmiro" --version 2>&1)
  [[ $answer == *"postal codes 20"* ]] || fail "the packaged program does not find its postal table: $answer"
  [[ $answer == *"names and readings ENAMDICT"*"CC BY-SA"* ]] ||
    fail "the packaged program does not find its table of names, or does not credit ENAMDICT: $answer"
fi

# Hardening: position-independent, relocations bound at start and read-only
# after, checked buffer functions.
for program in usr/bin/velmiro usr/libexec/velmiro/velmiro-access-reader; do
  bin=$root/$program
  [ -f "$bin" ] || continue
  header=$(readelf -h "$bin")
  segments=$(readelf -lW "$bin")
  dynamic=$(readelf -dW "$bin")
  symbols=$(readelf -sW --dyn-syms "$bin")
  [[ $header == *"Type:"*"DYN"* ]] || fail "/$program is not position-independent"
  [[ $segments == *GNU_RELRO* ]] || fail "/$program has no RELRO segment (-z relro)"
  [[ $dynamic =~ FLAGS[^$'\n']*(BIND_NOW|NOW) ]] || fail "/$program is not bound now (-z now)"
  # The Access reader calls no function that has a checked form.
  [[ $program != usr/bin/velmiro || $symbols =~ __[a-z]+_chk@ ]] ||
    fail "/$program calls no checked function (_FORTIFY_SOURCE)"
done

# Gzipped as Debian wants them: best compression, no name or time stamp.
for gz in usr/share/doc/velmiro/changelog.gz usr/share/man/man1/velmiro.1.gz; do
  [ -f "$root/$gz" ] || continue
  [[ $(file -b "$root/$gz") == "gzip compressed data, max compression"* ]] || fail "/$gz: $(file -b "$root/$gz")"
  [[ $(file -b "$root/$gz") == *", was "* || $(file -b "$root/$gz") == *"last modified"* ]] &&
    fail "/$gz carries a name or a time stamp: $(file -b "$root/$gz")"
done
if [ -f "$root/usr/share/doc/velmiro/changelog.gz" ]; then
  first=$(zcat "$root/usr/share/doc/velmiro/changelog.gz" | head -1)
  version=$(dpkg-deb -f "$deb" Version)
  [[ $first == "velmiro ($version) "* ]] || fail "changelog starts '$first', not with version $version"
fi
if [ -f "$root/usr/share/man/man1/velmiro.1.gz" ]; then
  page=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/velmiro.1.gz" 2>&1)
  [[ $page == *warning* ]] && fail "man warns about velmiro.1: $(grep warning <<<"$page")"
  for option in --help --version; do
    [[ $page == *"$option"* ]] || fail "the manual page does not name $option"
  done
fi

if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects velmiro.desktop"
  # The launcher looks up Exec on PATH and Icon in the icon theme.
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root/usr/bin/$exec_cmd" ] || fail "Exec=$exec_cmd is not the packaged /usr/bin program"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "Icon=$icon has no 32x32 icon in hicolor"
  grep -q '^Name\[ja\]=' "$entry" || fail "no Japanese Name"
  grep -q '^Comment\[ja\]=' "$entry" || fail "no Japanese Comment"
  grep -q '^Categories=Office;ContactManagement;$' "$entry" || fail "not in Office;ContactManagement;"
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
for dep in libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic fonts-noto-cjk; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ $recommends == *"ibus | fcitx5-frontend-qt6"* ]] || fail "Recommends lacks the input methods: $recommends"

[ "$failed" -eq 0 ] && echo "OK: package contents, hardening, documentation, menu entry and dependencies"
exit "$failed"
