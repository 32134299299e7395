#!/usr/bin/env bash
# Installs the Debian packages the kiosk, its tests (scripts/test.sh, every stage) and its demo
# need, when missing, on Debian 12 (bookworm) or 13 (trixie).
#
# The release decides the versions: clang, clang-tidy, clang-format, llvm (the sanitizers'
# symbolizer), libclang-rt-dev (their runtime and libFuzzer) and postgresql are Debian's
# unversioned packages, which depend on the release's own version (clang 14 and PostgreSQL 15
# on Debian 12, clang 19 and PostgreSQL 17 on Debian 13). The scripts and the sanitize preset
# call the unversioned programs (clang, clang++, clang-tidy) that these packages give, so
# nothing else names a version. The library packages the build links have the same names on
# both. e2fsprogs (chattr, for the tests' write locks as root) comes with every Debian 12
# install but not with a minimal Debian 13 one.
set -euo pipefail

codename="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"
case "$codename" in
  bookworm | trixie) ;;
  *) echo "deps: this is '${codename:-an unknown release}'; Velmora supports Debian 12 (bookworm) and 13 (trixie); trying its packages anyway" >&2 ;;
esac

packages=(
    build-essential cmake ninja-build lld pkg-config file lintian
    qt6-base-dev qt6-svg-dev libjpeg62-turbo-dev libxkbcommon-dev libxcb1-dev
    libfontconfig-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # Qt Multimedia: the reference video frames of the capture tests and benchmarks only
    qt6-multimedia-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    qt6-translations-l10n fonts-arphic-uming
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    xvfb xauth xdotool x11-utils poppler-utils pulseaudio pulseaudio-utils strace openbox
    xinit xserver-xorg-core xserver-xorg-video-dummy cage weston xwayland qt6-wayland
    cups libcups2-dev printer-driver-cups-pdf printer-driver-gutenprint cups-pk-helper polkitd
    clang libclang-rt-dev clang-format clang-tidy llvm procps git shellcheck
    e2fsprogs
    libsqlite3-dev libpq-dev postgresql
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
