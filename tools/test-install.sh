#!/usr/bin/env bash
# Checks the game installs as a Linux game, from a Release build that has its tests built:
#   1. `cmake --install` into a scratch DESTDIR puts every file where the desktop expects it;
#      the desktop entry and the AppStream metainfo validate, and the manual page renders
#      without warnings;
#   2. `cpack -G DEB` makes the package, lintian finds no error in it, the executable unpacked
#      from it is hardened as Debian's packages are (hardening-check), and it starts under Xvfb,
#      shows the introduction and ends with code 0 when its window is closed;
#   3. the README's package recipe run in two folders gives byte-identical packages.
# Usage: tools/test-install.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
check() { # name, command...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}

# 1. The installed tree.
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr > /dev/null
expected=(
    usr/games/hallway-dash
    usr/share/applications/hallway-dash.desktop
    usr/share/metainfo/invalid.noreply.users.hallway_dash.metainfo.xml
    usr/share/icons/hicolor/48x48/apps/hallway-dash.png
    usr/share/icons/hicolor/128x128/apps/hallway-dash.png
    usr/share/icons/hicolor/256x256/apps/hallway-dash.png
    usr/share/man/man6/hallway-dash.6.gz
    usr/share/doc/hallway-dash/copyright
    usr/share/doc/hallway-dash/changelog.gz
)
all_there() {
    local file ok=0
    for file in "${expected[@]}"; do
        [ -f "$scratch/dest/$file" ] || { echo "missing: /$file"; ok=1; }
    done
    [ -x "$scratch/dest/usr/games/hallway-dash" ] || { echo "not executable"; ok=1; }
    return $ok
}
check "installed files are where the desktop expects them" all_there

icon_sizes() { # each icon is a PNG of the size its folder names
    local size ok=0 header
    for size in 48 128 256; do
        header=$(od -An -tx1 -j16 -N8 \
            "$scratch/dest/usr/share/icons/hicolor/${size}x${size}/apps/hallway-dash.png" | tr -d ' \n')
        [ "$header" = "$(printf '%08x%08x' "$size" "$size")" ] || { echo "icon $size: $header"; ok=1; }
    done
    return $ok
}
check "icons have the sizes of their folders" icon_sizes
check "desktop entry validates" \
    desktop-file-validate "$scratch/dest/usr/share/applications/hallway-dash.desktop"
# The whole tree, so that the desktop entry the metainfo names must be there too; --no-net: the
# check must not depend on reaching any address.
check "AppStream metainfo validates" \
    appstreamcli validate-tree --no-net --pedantic "$scratch/dest"

man_renders() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
        "$scratch/dest/usr/share/man/man6/hallway-dash.6.gz" 2>&1 > "$scratch/man.txt")
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    grep -q "The Great Hallway Dash" "$scratch/man.txt"
}
check "manual page renders without warnings" man_renders

# 2. The Debian package.
(cd "$build" && rm -f hallway-dash_*.deb && cpack -G DEB > "$scratch/cpack.log") ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$build"/hallway-dash_*_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb" | grep -E '^ (Package|Version|Section|Depends|Installed-Size):'
lintian_clean() {
    # lintian exits non-zero on errors (it also warns that CI runs it as root).
    lintian --fail-on error "$deb"
}
check "lintian reports no errors" lintian_clean
owned_by_root() { ! dpkg-deb -c "$deb" | awk '{print $2}' | grep -v '^root/root$'; }
check "package files are owned by root" owned_by_root

dpkg-deb -x "$deb" "$scratch/unpacked"
hardened() { # stack protector, fortified calls, read-only relocations bound at start, PIE
    # Control-flow protection is not among the flags Debian 12 gives its packages.
    hardening-check --nocfprotection "$scratch/dest/usr/games/hallway-dash" \
        "$scratch/unpacked/usr/games/hallway-dash"
}
check "the installed and the packaged executables are hardened" hardened
check "the packaged game starts, shows the introduction and closes with code 0" \
    env HD_GAME="$scratch/unpacked/usr/games/hallway-dash" \
    "$build/tests/game_e2e_test" --gtest_brief=1 \
    --gtest_filter=GameWindow.ClosingAtTheIntroductionEndsWithCodeZero

# 3. Two builds of the package in two folders (no SOURCE_DATE_EPOCH given: the last commit's
# time stands in) are the same bytes.
reproducible() {
    local dir
    local folders=("$scratch/first" "$scratch/second/elsewhere")
    for dir in "${folders[@]}"; do
        if ! { env -u SOURCE_DATE_EPOCH cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
            -DHD_TESTS=OFF -DHD_BENCH=OFF > "$scratch/repro.log" &&
            env -u SOURCE_DATE_EPOCH cmake --build "$dir" -j"$(nproc)" >> "$scratch/repro.log" &&
            (cd "$dir" && env -u SOURCE_DATE_EPOCH cpack -G DEB >> "$scratch/repro.log"); }; then
            cat "$scratch/repro.log"
            return 1
        fi
    done
    local first second
    first=$(ls "${folders[0]}"/hallway-dash_*.deb)
    second=$(ls "${folders[1]}"/hallway-dash_*.deb)
    echo "package built twice: sha256 $(sha256sum < "$first" | cut -d' ' -f1)"
    cmp "$first" "$second"
}
check "the package built in two folders is the same bytes" reproducible

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
