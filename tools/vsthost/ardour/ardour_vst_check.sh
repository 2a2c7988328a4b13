#!/usr/bin/env bash
# Hosts a VST 2 plug-in library in a headless Ardour 7 session and checks its name, its
# parameters and its gain on a sine (wet bus over dry bus, both fed by the dummy
# backend's sine input).
#
#   ardour_vst_check.sh LIBRARY.so --name NAME [--params N] [--param-names A,B,...]
#                       [--gain-db G] [--tolerance-db T] [--id ABCD]
set -euo pipefail

usage() { echo "usage: $0 LIBRARY.so --name NAME [--params N] [--param-names A,B,...] [--gain-db G] [--tolerance-db T] [--id ABCD]" >&2; exit 2; }
[ $# -ge 1 ] || usage
library=$1; shift
name="" params=0 names="-" gain=0 tolerance=0.1 id=""
while [ $# -gt 0 ]; do
  case "$1" in
    --name) name=$2; shift 2 ;;
    --params) params=$2; shift 2 ;;
    --param-names) names=$2; shift 2 ;;
    --gain-db) gain=$2; shift 2 ;;
    --tolerance-db) tolerance=$2; shift 2 ;;
    --id) id=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$name" ] || usage
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_common.sh"
ardour_prepare "$library"
if [ -n "$id" ]; then
  # The scanner prints unique ids with their bytes reversed.
  reversed=$(echo "$id" | rev)
  grep -qF "Found Plugin: '$reversed' $name" "$scan_log" || { echo "ARDOUR-CHECK FAIL: unique id '$id' not found" >&2; exit 1; }
  echo "ok: unique id '$id'"
fi

log=$work/session.log
timeout 150 ardour7-lua "$here/session_check.lua" "$work/plugins" "$work/session" "$name" "$params" "$gain" \
  "$tolerance" "$names" >"$log" 2>&1 || true
cat "$log"
grep -q '^ARDOUR-CHECK PASS$' "$log"
