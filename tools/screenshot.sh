#!/usr/bin/env bash
# Makes docs/screenshot.png: the game in a private Xvfb, a few commands typed with xdotool, the
# window saved as a PNG by the build's game_screenshot grabber.
#
#     tools/screenshot.sh [build directory]     (default: build; built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
game=$build/hallway-dash
grabber=$build/tests/game_screenshot
output=docs/screenshot.png

if [ ! -x "$game" ] || [ ! -x "$grabber" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target hallway-dash game_screenshot -j2
fi

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local tries=$(($2 * 10))
  until eval "$1" > /dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "screenshot.sh: gave up waiting for: $1" >&2; exit 1; }
    sleep 0.1
  done
}

# A private server on the first free display; it writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
xvfb_pid=$!
wait_for "[ -s '$work/display' ]" 10
export DISPLAY=":$(head -n1 "$work/display")"

"$game" &
game_pid=$!
wait_for "xdotool search --name '^Untitled$'" 10
window=$(xdotool search --name '^Untitled$' | head -n1)
wait_for "xwininfo -id $window | grep -q 'Height: 480'" 10

# The game has no prompt to wait on between these keys; the pauses let each screen settle.
keys() {
  xdotool windowfocus --sync "$window"
  xdotool key --window "$window" --delay 80 "$@"
  sleep 0.5
}
sleep 0.5
keys space        # leave the introduction
keys n Return     # north
keys e Return     # east
keys e x a m i n e space f l o   # a command half typed
"$grabber" Untitled "$output"
echo "wrote $output"
