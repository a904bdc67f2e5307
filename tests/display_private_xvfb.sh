#!/usr/bin/env bash
# Runs a command against an Xvfb server of its own: display_private_xvfb.sh [Xvfb options] -- command...
# Exits 77 (skipped) when Xvfb is not installed.
set -u
options=()
while (($#)) && [ "$1" != "--" ]; do options+=("$1"); shift; done
shift
command -v Xvfb > /dev/null || exit 77
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset "${options[@]}" > /dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  if ! kill -0 "$server" 2> /dev/null; then continue; fi  # lost a race for the number
  DISPLAY=":$n" "$@"
  status=$?
  kill "$server"
  wait "$server" 2> /dev/null
  exit $status
done
exit 77
