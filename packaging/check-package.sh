#!/usr/bin/env bash
# Makes the Debian package from a build folder and tries it in a throwaway root:
#   bash packaging/check-package.sh [BUILD_DIR]        (default: build)
# It checks the package's name, its Depends and Recommends, that it holds exactly what
# `cmake --install` installs (under /usr), and what lintian says of it (no error, no hardening
# tag, no warning but those the README explains); then unpacks it with dpkg -x, asks the
# packaged programs their version without a display, checks the packaged starter folder with
# the packaged velmora-tool, and sets up kiosk folders with the packaged velmora-kiosk.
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
# The libraries' packages are named by the release (Debian 13 renamed many for 64-bit time:
# libqt6core6t64, libcups2t64), so they are taken from this machine: the package that holds
# each library a packaged program links, found by the library's file. The programs must link
# the libraries below (their sonames are the same on both releases), and Depends must name
# every linked library's package.
depends="$(dpkg-deb -f "$deb" Depends)"
# depends_on PACKAGE WHY: Depends names PACKAGE (compared as a whole name: libstdc++6 has
# characters a pattern would read as operators).
depends_on() {
    tr ',|' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF -- "$1" ||
        fail "Depends lacks $1 ($2): $depends"
}
for need in fonts-arphic-uming gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad qt6-translations-l10n; do
    depends_on "$need" "needed at run time"
done
# owner FILE: the installed package that holds FILE, under either of its names on a merged /usr.
owner() {
    local f
    for f in "$1" "/usr$1" "${1#/usr}" "$(readlink -f "$1")"; do
        dpkg-query -S "$f" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
    done
    fail "no installed package holds $1"
}
dpkg -x "$deb" "$work/root"
ldconfig -p >"$work/libraries.txt"
linked=()
for program in velmora velmora-tool; do
    binary="$work/root/usr/bin/$program"
    while read -r soname; do
        path="$(awk -v so="$soname" '$1 == so && /x86-64/ {print $NF; exit}' "$work/libraries.txt")"
        [ -f "$path" ] || fail "$program links $soname, which is not found here"
        depends_on "$(owner "$path")" "$program links $soname"
        linked+=("$soname")
    done < <(LC_ALL=C readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
done
for soname in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libQt6Svg.so.6 \
    libjpeg.so.62 libcups.so.2 libsqlite3.so.0 libpq.so.5 libgstreamer-1.0.so.0 \
    libgstapp-1.0.so.0; do
    [[ " ${linked[*]} " == *" $soname "* ]] || fail "neither packaged program links $soname"
done

# Each package named once, and a PulseAudio server recommended for the sounds.
dupes="$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort | uniq -d)"
[ -z "$dupes" ] || fail "Depends names $dupes more than once: $depends"
recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -q 'pulseaudio | pipewire-pulse' <<<"$recommends" || fail "Recommends lacks a sound server: $recommends"

# lintian: no error and no hardening tag; a warning only when the README's packaging notes
# give its reason (the list below).
explained_warnings=()
lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    [ -s "$work/lintian.txt" ] || { cat "$work/lintian.err" >&2; fail "lintian failed"; }
if grep -E '^E: |hardening' "$work/lintian.txt" >&2; then
    fail "lintian finds errors or missing hardening in $(basename "$deb") (above)"
fi
while read -r line; do
    tag="$(awk '{print $3}' <<<"$line")"
    [[ " ${explained_warnings[*]} " == *" $tag "* ]] ||
        fail "lintian warns, and the README's packaging notes do not explain it: $line"
done < <(grep '^W: ' "$work/lintian.txt" || true)

# The same files as an installation into /usr.
DESTDIR="$work/install" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
(cd "$work/install" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" >&2 ||
    fail "the package does not hold what cmake --install installs"
for path in usr/bin/velmora usr/bin/velmora-tool usr/bin/velmora-kiosk \
    usr/lib/systemd/user/velmora.service usr/share/applications/velmora.desktop \
    usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz \
    usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-tool.1.gz \
    usr/share/man/man1/velmora-kiosk.1.gz \
    usr/share/velmora/demo/config.dat usr/share/velmora/demo/board1/01.dat; do
    grep -qx "$path" "$work/packaged.txt" || fail "the package lacks /$path"
done

# A throwaway root: the packaged tool on the packaged starter folder, then a kiosk folder
# set up by the packaged velmora-kiosk (unpacked above).
grep -qx 'Exec=/usr/bin/velmora-kiosk start' "$work/root/usr/share/applications/velmora.desktop" ||
    fail "the desktop entry does not start /usr/bin/velmora-kiosk"
zcat "$work/root/usr/share/doc/velmora/changelog.gz" | sed -n 1p | grep -q "^velmora ($version)" ||
    fail "the changelog does not start with version $version"

# --version answers without a display, for a copy of the kiosk anywhere.
for program in velmora velmora-tool; do
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$work/root/usr/bin/$program" --version 2>&1)" || fail "$program --version failed: $answer"
    [[ "$answer" == "$program $version"* ]] || fail "$program --version says: $answer"
done
# The tool's manual page names every command the tool has.
commands="$({ "$work/root/usr/bin/velmora-tool" 2>&1 || true; } | sed -n '/^commands:/,$p' | awk 'NR > 1 {print $1}')"
[ -n "$commands" ] || fail "velmora-tool lists no commands"
for command in $commands; do
    zcat "$work/root/usr/share/man/man1/velmora-tool.1.gz" | sed 's/\\-/-/g' | grep -qw -- "$command" ||
        fail "the manual page velmora-tool(1) lacks the command $command"
done

export QT_QPA_PLATFORM=offscreen
"$work/root/usr/bin/velmora-tool" check "$work/root/usr/share/velmora/demo" >"$work/check.log" ||
    { cat "$work/check.log" >&2; fail "velmora-tool check finds problems in the packaged starter folder"; }
HOME="$work/home" "$work/root/usr/bin/velmora-kiosk" setup "$work/kiosk" >"$work/setup.log" 2>&1 ||
    { cat "$work/setup.log" >&2; fail "velmora-kiosk setup failed"; }
[ -x "$work/kiosk/velmora" ] || fail "velmora-kiosk setup left no kiosk program in the folder"
"$work/root/usr/bin/velmora-tool" check "$work/kiosk" >"$work/check.log" ||
    { cat "$work/check.log" >&2; fail "velmora-tool check finds problems in the set-up kiosk folder"; }

# The folder the user unit runs: a setup without a folder (after an upgrade) keeps the one an
# earlier setup recorded; naming ~/velmora again drops the record.
dropin="$work/home/.config/systemd/user/velmora.service.d/folder.conf"
grep -qsx "WorkingDirectory=$work/kiosk" "$dropin" || fail "setup $work/kiosk recorded no folder in $dropin"
echo 'changed by the owner' >>"$work/kiosk/config.dat"
cp "$work/kiosk/config.dat" "$work/config.before"
HOME="$work/home" "$work/root/usr/bin/velmora-kiosk" setup >"$work/setup.log" 2>&1 ||
    { cat "$work/setup.log" >&2; fail "velmora-kiosk setup without a folder failed"; }
grep -qsx "WorkingDirectory=$work/kiosk" "$dropin" ||
    fail "setup without a folder dropped the recorded folder $work/kiosk"
cmp -s "$work/config.before" "$work/kiosk/config.dat" || fail "setup changed the kiosk's config.dat"
[ ! -e "$work/home/velmora" ] || fail "setup without a folder set up ~/velmora instead of $work/kiosk"
HOME="$work/home" "$work/root/usr/bin/velmora-kiosk" setup "$work/home/velmora" >"$work/setup.log" 2>&1 ||
    { cat "$work/setup.log" >&2; fail "velmora-kiosk setup ~/velmora failed"; }
[ ! -e "$dropin" ] || fail "setup ~/velmora left the unit running $work/kiosk"
[ -x "$work/home/velmora/velmora" ] || fail "setup ~/velmora left no kiosk program there"

printf 'check-package: %s (%s files) holds what cmake --install installs; Depends: %s\n' \
    "$(basename "$deb")" "$(wc -l <"$work/packaged.txt")" "$depends"
printf 'check-package: lintian: %s\n' "$(grep -c . "$work/lintian.txt") tags, no error, no hardening tag"
