#!/usr/bin/env bash
# Boots the packaged kiosk session on a machine of its own, as an owner sets it up: a Debian 12
# root (debootstrap) with a kernel, Xorg and the package built from a build folder, the session
# turned on as the README says, booted in qemu (no KVM needed). It prints figures:
#   - seconds from the start of the machine to the kiosk's start screen (screendumps)
#   - the keys tried (qemu's monitor sendkey) and whether the kiosk still shows after each
#   - kernel.sysrq while the session runs, and after its stop
#   - the stop's seconds (systemctl stop velmora-session@kiosk, run in the machine) and the
#     unit's state after it (inactive, not failed)
#
#   bash scripts/boot-session.sh [BUILD_DIR]      (default: build; as root)
#
# Needs debootstrap, qemu-system-x86, e2fsprogs and python3; the root's packages come from the
# first Debian archive of this machine's apt sources. VELMORA_BOOT_WORK keeps the work folder
# (the root and the disk, reused when present) instead of a temporary one.
set -euo pipefail

build="$(cd "${1:-build}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "boot-session: run as root (debootstrap, chroot)" >&2; exit 2; }
for tool in debootstrap qemu-system-x86_64 mkfs.ext4 python3 cpack; do
    command -v "$tool" >/dev/null || { echo "boot-session: $tool is missing" >&2; exit 2; }
done
work="${VELMORA_BOOT_WORK:-}"
if [ -z "$work" ]; then
    work="$(mktemp -d /var/tmp/velmora-boot.XXXXXX)"
    trap 'umount -R "$work/root/proc" "$work/root/sys" "$work/root/dev" 2>/dev/null || true; rm -rf "$work"' EXIT
fi
mkdir -p "$work"
root="$work/root"
log() { printf 'boot-session: %s\n' "$*"; }
mirror="$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    sed -n 's/^URIs: *//p; s/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' | grep -v security | head -n 1 || true)"
[ -n "$mirror" ] || { echo "boot-session: no Debian archive in the apt sources" >&2; exit 2; }

# The package.
rm -rf "$work/out"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/out/velmora_*_amd64.deb)
deb="${debs[0]}"

# The root: a kernel, systemd, Xorg with the kernel's modesetting driver, the package.
if [ ! -x "$root/usr/bin/velmora" ]; then
    start=$SECONDS
    debootstrap --variant=minbase \
        --include=linux-image-amd64,systemd-sysv,udev,dbus,kmod,procps,login,passwd,adduser,xserver-xorg-core,xserver-xorg-input-libinput,xinit,x11-xserver-utils \
        bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    cp "$deb" "$root/tmp/velmora.deb"
    mount --bind /proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    chroot "$root" sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y --no-install-recommends /tmp/velmora.deb pulseaudio >/tmp/apt.log 2>&1 ||
            { tail -20 /tmp/apt.log; exit 1; }
        rm -f /tmp/velmora.deb
        apt-get clean
        adduser --disabled-password --gecos Kiosk kiosk >/dev/null
        runuser -l kiosk -c "velmora-kiosk setup" >/dev/null
        systemctl enable velmora-session@kiosk
        echo "/dev/vda / ext4 defaults 0 1" >/etc/fstab
        echo velmora-boot >/etc/hostname'
    umount "$root/proc" "$root/sys" "$root/dev"
    log "root made in $((SECONDS - start)) s"
fi
# The check inside the machine: once the host has tried the keys (a line on the second serial
# port, ten minutes at most), it notes SysRq, stops the session as the owner would and reports
# on the first serial port, then powers off.
cat >"$root/usr/local/sbin/velmora-boot-check" <<'EOF'
#!/bin/sh
stty -F /dev/ttyS1 -echo
timeout 600 head -n 1 /dev/ttyS1 >/dev/null
echo "check: sysrq while the session runs: $(cat /proc/sys/kernel/sysrq)"
t0=$(date +%s%N)
systemctl stop velmora-session@kiosk
t1=$(date +%s%N)
echo "check: stop took $(((t1 - t0) / 1000000)) ms"
echo "check: unit after the stop: $(systemctl is-active velmora-session@kiosk)," \
    "failed: $(systemctl is-failed velmora-session@kiosk)"
echo "check: sysrq after the stop: $(cat /proc/sys/kernel/sysrq)"
echo "check: processes of kiosk left: $(pgrep -u kiosk -c -x 'Xorg|velmora|xinit' || true)"
systemctl poweroff
EOF
chmod 755 "$root/usr/local/sbin/velmora-boot-check"
cat >"$root/etc/systemd/system/velmora-boot-check.service" <<'EOF'
[Unit]
Description=Velmora boot check: stop the kiosk session and report
After=velmora-session@kiosk.service
[Service]
StandardOutput=tty
TTYPath=/dev/ttyS0
ExecStart=/usr/local/sbin/velmora-boot-check
[Install]
WantedBy=multi-user.target
EOF
ln -sf /etc/systemd/system/velmora-boot-check.service \
    "$root/etc/systemd/system/multi-user.target.wants/velmora-boot-check.service"

disk="$work/disk.img"
rm -f "$disk"
mkfs.ext4 -q -F -L root -d "$root" "$disk" 3G
kernels=("$root"/boot/vmlinuz-*)
initrds=("$root"/boot/initrd.img-*)
kernel="${kernels[-1]}"
initrd="${initrds[-1]}"
monitor="$work/monitor.sock"
rm -f "$monitor" "$work/control.sock" "$work/serial.log"
qemu-system-x86_64 -m 2048 -smp 2 -vga std -display none -no-reboot \
    -kernel "$kernel" -initrd "$initrd" -append "root=/dev/vda rw console=ttyS0 quiet" \
    -drive "file=$disk,format=raw,if=virtio" -serial "file:$work/serial.log" \
    -serial "unix:$work/control.sock,server,nowait" \
    -monitor "unix:$monitor,server,nowait" -net none &
qemu=$!
trap 'kill $qemu 2>/dev/null || true' INT TERM

# The host's side: screendumps until the kiosk shows, then the keys.
python3 "$here/boot-session-watch.py" "$work" "$root/home/kiosk/velmora/main.bmp" || true
wait "$qemu" || true
grep -ao 'check:.*' "$work/serial.log" || { log "no report from the machine; its serial log:"; tail -30 "$work/serial.log"; exit 1; }
