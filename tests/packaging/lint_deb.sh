#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree and holds it to
# lintian (no error, no warning) and its AppStream metainfo to appstreamcli.
# Exits 77 (skipped) when either tool is missing; scripts/setup.sh installs both.
set -euo pipefail
build=${1:?usage: lint_deb.sh BUILD_DIR}

for tool in lintian appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/setup.sh installs it)"; exit 77; }
done

# shellcheck source=tests/packaging/build_deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build_deb.sh"

failed=0
# Infos (I:) and pedantic notes (P:) are shown but pass.
lintian --info --display-info --pedantic --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root' | tee "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then
  echo "FAIL: lintian reports errors or warnings"
  failed=1
fi

dpkg-deb -x "$deb" "$work/root"
metainfo=("$work"/root/usr/share/metainfo/*.metainfo.xml)
if [ -f "${metainfo[0]}" ]; then
  appstreamcli validate --no-net "${metainfo[0]}" || { echo "FAIL: appstreamcli validate"; failed=1; }
else
  echo "FAIL: no AppStream metainfo in /usr/share/metainfo"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "OK: lintian shows no error or warning; appstreamcli validates the metainfo"
exit "$failed"
