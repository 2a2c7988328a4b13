# Shared by the Ardour checks: a scratch home with a fresh copy of the plug-in library
# scanned into Ardour's plug-in cache. Source it, then call ardour_prepare LIBRARY.so;
# it sets $work (removed on exit), $HOME, $plugin and $scan_log.

ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner

ardour_prepare() {
  local library=$1
  [ -f "$library" ] || { echo "no library $library" >&2; exit 2; }
  command -v ardour7-lua >/dev/null || { echo "ardour7-lua not installed" >&2; exit 2; }
  [ -x "$scanner" ] || { echo "no $scanner" >&2; exit 2; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
  mkdir -p "$HOME" "$work/plugins"
  # A fresh copy: the scan cache is used only when it is newer than the library, with a
  # resolution of one second.
  cp "$library" "$work/plugins/"
  plugin="$work/plugins/$(basename "$library")"
  sleep 1.1
  scan_log=$work/scan.log
  LD_LIBRARY_PATH=$ardour_lib "$scanner" -f "$plugin" 2>&1 | tee "$scan_log"
}
