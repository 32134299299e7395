#!/usr/bin/env bash
# Installs the Debian 12 packages the kiosk, its tests and its demo need, when missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build lld pkg-config file lintian
    qt6-base-dev qt6-multimedia-dev qt6-svg-dev libjpeg62-turbo-dev libxkbcommon-dev libxcb1-dev
    libfontconfig-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    qt6-translations-l10n fonts-arphic-uming
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    xvfb xauth xdotool x11-utils poppler-utils pulseaudio pulseaudio-utils strace openbox
    xinit xserver-xorg-core xserver-xorg-video-dummy cage xwayland qt6-wayland
    cups libcups2-dev printer-driver-cups-pdf printer-driver-gutenprint cups-pk-helper polkitd
    clang-14 libclang-rt-14-dev clang-format clang-tidy-14 procps
    libsqlite3-dev libpq-dev postgresql-15
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
