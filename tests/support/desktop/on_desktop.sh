#!/bin/sh
# Runs a test program that depends on the pointer or the keyboard focus. Under
# scripts/test.sh, ctest hands each such test a desktop of its own from the pool of
# private X servers the script starts (resource "desktop", pool folder in
# VELMOR_DESKTOP_POOL), so they run side by side. Anywhere else (a developer's
# `xvfb-run -a ctest`), they take turns on the one display they are given.
slot=${CTEST_RESOURCE_GROUP_0_DESKTOP:-}
if [ -n "$slot" ] && [ -n "${VELMOR_DESKTOP_POOL:-}" ]; then
  id=${slot#id:}
  id=${id%%,*}
  DISPLAY=$(cat "$VELMOR_DESKTOP_POOL/$id/display") || exit 1
  XAUTHORITY=$VELMOR_DESKTOP_POOL/$id/auth
  export DISPLAY XAUTHORITY
  exec "$@"
fi
display=$(printf '%s' "${DISPLAY:-none}" | tr -c 'A-Za-z0-9' '_')
exec flock "${TMPDIR:-/tmp}/velmor-desktop-$(id -u)-$display.lock" "$@"
