#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, builds SOLVANE in
# Release and installs SOLVANE.vst3 into the user's VST3 folder (~/.vst3).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config python3
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    fonts-liberation fonts-dejavu-core xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

vst3=build/SOLVANE_artefacts/Release/VST3/SOLVANE.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/SOLVANE.vst3"
cp -R "$vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/SOLVANE.vst3"
