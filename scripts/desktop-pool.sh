#!/usr/bin/env bash
# desktop-pool.sh start FOLDER COUNT | stop FOLDER
# A pool of private X servers (Xvfb through xvfb-run) for the tests that depend on the
# pointer or the keyboard focus: each gets a server of its own from ctest's resource
# allocation (FOLDER/resources.json), so they need not take turns on one display.
# FOLDER/<n>/display and FOLDER/<n>/auth name server n (tests/support/desktop/on_desktop.sh).
set -euo pipefail
case ${1:-} in
start)
  folder=$2 count=$3
  mkdir -p "$folder"
  ids=()
  for ((n = 0; n < count; n++)); do
    mkdir -p "$folder/$n"
    rm -f "$folder/$n/display"
    # One at a time: xvfb-run picks the first free display number.
    xvfb-run -a -f "$folder/$n/auth" sh -c 'echo "$DISPLAY" > "$0.tmp" && mv "$0.tmp" "$0" && exec sleep infinity' \
      "$folder/$n/display" > "$folder/$n/log" 2>&1 &
    echo $! > "$folder/$n/pid"
    for ((t = 0; t < 300; t++)); do
      [ -s "$folder/$n/display" ] && break
      sleep 0.1
    done
    if [ ! -s "$folder/$n/display" ]; then
      echo "desktop-pool.sh: X server $n did not start: $(cat "$folder/$n/log")" >&2
      exit 1
    fi
    ids+=("{\"id\": \"$n\", \"slots\": 1}")
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktop": [%s]}]}\n' \
    "$(IFS=,; echo "${ids[*]}")" > "$folder/resources.json"
  ;;
stop)
  folder=$2
  for pidfile in "$folder"/*/pid; do
    [ -f "$pidfile" ] || continue
    # xvfb-run ends its server when the command it runs ends.
    pkill -TERM -P "$(cat "$pidfile")" sleep 2>/dev/null || true
    rm -f "$pidfile"
  done
  ;;
*)
  echo "usage: desktop-pool.sh start FOLDER COUNT | stop FOLDER" >&2
  exit 2
  ;;
esac
