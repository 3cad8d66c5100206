#!/usr/bin/env bash
# Installs the Debian packages the project needs: "game" for building and playing, "windows" for
# cross-building the Windows program, "web" for building the page (Emscripten), "test" for
# building and running every test (the Windows ones under Wine and the browser's included). Uses sudo when not root; installs only what is missing.
set -euo pipefail
kind=${1:-game}
packages=(build-essential cmake pkg-config freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev
          libncurses-dev)
windows=(g++-mingw-w64-x86-64-posix)
# Emscripten links through Debian's node; zip makes the page's archive.
web=(emscripten nodejs zip)
[ "$kind" = windows ] && packages=(cmake "${windows[@]}")
[ "$kind" = web ] && packages=(cmake python3 "${web[@]}")
if [ "$kind" = test ]; then
  packages+=("${windows[@]}" wine wine64 googletest)
  # The page's tests: headless Chromium driven through python3-websocket, its PNG shots read
  # with zlib.
  packages+=("${web[@]}" chromium python3-websocket zlib1g-dev)
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils openbox libxrandr-dev faketime tmux
             clang libclang-rt-dev libsdl2-dev seabios
             dpkg-dev file desktop-file-utils appstream lintian man-db groff-base devscripts)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
