#!/usr/bin/env bash
# Runs a command on a virtual X display of its own under the openbox window
# manager, which frames windows as a desktop does. Exits 77 (skipped) when
# Xvfb, openbox or xwininfo is missing; scripts/setup.sh installs them.
set -uo pipefail
for tool in xvfb-run openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/setup.sh installs it)"; exit 77; }
done
# shellcheck disable=SC2016
exec xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Windows mapped before the manager runs would stay unframed; a busy
  # machine may take long to start it.
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  "$@"
  rc=$?
  kill "$wm" 2>/dev/null
  exit "$rc"
' under_openbox "$@"
