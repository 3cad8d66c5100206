#!/usr/bin/env bash
# Fetches the source of the Google Benchmark version Debian packages (libbenchmark-dev) into
# FOLDER/source, once, for the figures tools that build it for another target (MinGW-w64,
# Emscripten), which Debian has no package of. Uses apt-get through a source list of its own
# in FOLDER: the system's is left alone.
#
#   tools/google-benchmark-source.sh FOLDER
set -euo pipefail
folder=$1
[ -f "$folder/source/CMakeLists.txt" ] && exit 0
rm -rf "$folder"
mkdir -p "$folder/lists/partial" "$folder/parts"
version=$(dpkg-query -W -f='${Version}' libbenchmark-dev)
# The sources of the Debian archive this system installs from: its own entries (those signed
# with Debian's archive key, or of this release's suites), as deb-src.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && grep -q debian-archive-keyring "$list" &&
        sed 's/^Types: deb$/Types: deb-src/' "$list" > "$folder/parts/$(basename "$list")"
done
# (One-line entries: "deb [options] URI suite components".)
awk -v release="$codename" '$1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
        if (index($(i + 1), release) == 1) { sub(/^deb/, "deb-src"); print }
    }' /etc/apt/sources.list /etc/apt/sources.list.d/*.list > "$folder/sources.list" 2> /dev/null ||
    true
apt=(apt-get -qq -o Dir::Etc::SourceList="$folder/sources.list"
     -o Dir::Etc::SourceParts="$folder/parts" -o Dir::State::Lists="$folder/lists"
     -o Dir::Cache::Archives="$folder")
"${apt[@]}" update
(cd "$folder" && "${apt[@]}" source --download-only "benchmark=$version" 2> /dev/null)
(cd "$folder" && dpkg-source -x --no-check benchmark_*.dsc source > /dev/null)
echo "${version%%-*}" > "$folder/source/DEBIAN_VERSION"
