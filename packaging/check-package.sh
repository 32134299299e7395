#!/usr/bin/env bash
# Makes the Debian package from a build folder and tries it in a throwaway root:
#   bash packaging/check-package.sh [BUILD_DIR]        (default: build)
# It checks the package's name, its Depends, that it holds exactly what `cmake --install`
# installs (under /usr), then unpacks it with dpkg -x, checks the packaged starter folder
# with the packaged velmora-tool, and sets up a kiosk folder with the packaged velmora-kiosk.
# Nothing is installed on the machine.
set -euo pipefail

build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { printf 'check-package: %s\n' "$*" >&2; exit 1; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/velmora_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work/out")"

# Depends: the linked libraries found by dpkg-shlibdeps and what the kiosk needs besides.
depends="$(dpkg-deb -f "$deb" Depends)"
for need in libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 \
    libqt6svg6 libjpeg62-turbo fonts-arphic-uming gstreamer1.0-plugins-good libcups2 \
    libgstreamer1.0-0 libgstreamer-plugins-base1.0-0; do
    grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
done

# The same files as an installation into /usr.
DESTDIR="$work/install" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
(cd "$work/install" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" >&2 ||
    fail "the package does not hold what cmake --install installs"
for path in usr/bin/velmora usr/bin/velmora-tool usr/bin/velmora-kiosk \
    usr/lib/systemd/user/velmora.service usr/share/applications/velmora.desktop \
    usr/share/velmora/demo/config.dat usr/share/velmora/demo/board1/01.dat; do
    grep -qx "$path" "$work/packaged.txt" || fail "the package lacks /$path"
done

# A throwaway root: the packaged tool on the packaged starter folder, then a kiosk folder
# set up by the packaged velmora-kiosk.
dpkg -x "$deb" "$work/root"
grep -qx 'Exec=/usr/bin/velmora-kiosk start' "$work/root/usr/share/applications/velmora.desktop" ||
    fail "the desktop entry does not start /usr/bin/velmora-kiosk"
export QT_QPA_PLATFORM=offscreen
"$work/root/usr/bin/velmora-tool" check "$work/root/usr/share/velmora/demo" >"$work/check.log" ||
    { cat "$work/check.log" >&2; fail "velmora-tool check finds problems in the packaged starter folder"; }
HOME="$work/home" "$work/root/usr/bin/velmora-kiosk" setup "$work/kiosk" >"$work/setup.log" 2>&1 ||
    { cat "$work/setup.log" >&2; fail "velmora-kiosk setup failed"; }
[ -x "$work/kiosk/velmora" ] || fail "velmora-kiosk setup left no kiosk program in the folder"
"$work/root/usr/bin/velmora-tool" check "$work/kiosk" >"$work/check.log" ||
    { cat "$work/check.log" >&2; fail "velmora-tool check finds problems in the set-up kiosk folder"; }

printf 'check-package: %s (%s files) holds what cmake --install installs; Depends: %s\n' \
    "$(basename "$deb")" "$(wc -l <"$work/packaged.txt")" "$depends"
