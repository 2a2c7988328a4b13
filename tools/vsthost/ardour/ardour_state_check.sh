#!/usr/bin/env bash
# The plug-in's state through a real host: a headless Ardour 7 session with Velmor on a
# bus, its controls set and the session saved; the state Ardour stored must be the
# plug-in's chunk. The stored preset is then switched to another factory preset (as the
# user would in the editor), the session reopened in a new Ardour process, the controls
# checked and the session saved again: the plug-in must have loaded that preset from
# the pack and hand back the same bytes.
#
#   ardour_state_check.sh LIBRARY.so FACTORY_PACK
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 LIBRARY.so FACTORY_PACK" >&2; exit 2; }
library=$1 pack=$2
[ -f "$pack" ] || { echo "no pack $pack" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_common.sh"
ardour_prepare "$library"
command -v python3 >/dev/null || { echo "python3 not installed" >&2; exit 2; }

data=$XDG_DATA_HOME/Harbeck/Velmor
mkdir -p "$data/Presets"
cp "$pack" "$data/Presets/"
session=$work/state
file=$session/state.ardour

fail() { echo "ARDOUR-STATE FAIL: $*"; exit 1; }

# The chunk of the session's one LXVST processor: "get" prints it without its final
# NUL, "set TEXT_FILE" stores the file's text (and the NUL) in its place.
chunk() {
  python3 - "$file" "$@" <<'PY'
import base64, re, sys
path, mode = sys.argv[1], sys.argv[2]
xml = open(path, encoding="utf-8").read()
found = re.search(r'(<chunk program="0">)([^<]*)(</chunk>)', xml)
if not found:
    sys.exit("no chunk in the session")
if mode == "get":
    raw = base64.b64decode(found.group(2))
    if not raw.endswith(b"\0"):
        sys.exit("chunk without its NUL")
    sys.stdout.write(raw[:-1].decode("utf-8"))
else:
    text = open(sys.argv[3], "rb").read() + b"\0"
    xml = xml[:found.start(2)] + base64.b64encode(text).decode("ascii") + xml[found.end(2):]
    open(path, "w", encoding="utf-8").write(xml)
PY
}

# Level 0.3 and Input 0.6 set through the host, on the default preset.
timeout 60 ardour7-lua "$here/session_state_save.lua" "$work/plugins" "$session" Velmor 2 0.3 3 0.6 \
  >"$work/save.log" 2>&1 || true
cat "$work/save.log"
grep -q '^ARDOUR-STATE SAVED$' "$work/save.log" || fail "session not saved"
chunk get >"$work/saved.txt" || fail "no chunk stored"
printf 'V 1\nReportLatency 1\nPreset "Core" "-None"\nShape 0.5\nBlend 0.5\nLevel 0.3\nInput 0.6\nInputLock 0\nTunerFreq 440\nFilters { \n}\nActiveBrowser 0\n' >"$work/expected.txt"
cmp -s "$work/saved.txt" "$work/expected.txt" || { diff "$work/expected.txt" "$work/saved.txt" || true; fail "stored chunk differs"; }
echo "ok: Ardour stored the plug-in's chunk"

# Another preset with its own controls, and the session opened again.
sed -e 's|^Preset .*|Preset "Core" "Drums/Kick Punch"|' -e 's|^Shape .*|Shape 0.25|' "$work/saved.txt" >"$work/switched.txt"
chunk set "$work/switched.txt"
rm -f "$data/errlog.doc"
timeout 60 ardour7-lua "$here/session_state_reload.lua" "$work/plugins" "$session" 0 0.25 2 0.3 3 0.6 \
  >"$work/reload.log" 2>&1 || true
cat "$work/reload.log"
grep -q '^ARDOUR-STATE PASS$' "$work/reload.log" || fail "controls not restored"
if [ -f "$data/errlog.doc" ] && grep -q 'preset' "$data/errlog.doc"; then
  cat "$data/errlog.doc"
  fail "the preset was not loaded from its pack"
fi
chunk get >"$work/resaved.txt" || fail "no chunk stored again"
cmp -s "$work/resaved.txt" "$work/switched.txt" || { diff "$work/switched.txt" "$work/resaved.txt" || true; fail "saved again, the chunk differs"; }
echo "ok: the reopened session saves the same chunk"
echo "ARDOUR-STATE PASS"
