#!/usr/bin/env python3
"""The host's side of scripts/boot-session.sh: watches the booting machine through qemu's
monitor (screendump) until the kiosk's start screen shows, tries keys with sendkey, checks
after each that the start screen still shows, then tells the machine (second serial port) to
stop the session. Usage: boot-session-watch.py WORK MAIN_BMP"""
import os
import socket
import struct
import sys
import time

work, main_bmp = sys.argv[1], sys.argv[2]
MONITOR = os.path.join(work, "monitor.sock")
CONTROL = os.path.join(work, "control.sock")
DUMP = os.path.join(work, "screen.ppm")
# Keys a customer could press, in groups pressed one after the other.
KEYS = [
    ["alt-sysrq-r", "ctrl-alt-f2"],
    ["alt-sysrq-k"],
    ["ctrl-alt-backspace"],
    ["ctrl-alt-f3"],
    ["alt-f4"],
    ["alt-tab"],
    ["meta_l"],
    ["ctrl-alt-delete"],
]


def connect(path, timeout=60):
    end = time.time() + timeout
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.5)


monitor = connect(MONITOR)
monitor.settimeout(30)


def command(line):
    monitor.sendall(line.encode() + b"\n")
    time.sleep(0.3)
    try:
        monitor.settimeout(0.5)
        while monitor.recv(65536):
            pass
    except OSError:
        pass


def read_bmp(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    stride = (width * bpp // 8 + 3) & ~3
    def pixel(x, y):
        row = height - 1 - y if height > 0 else y
        i = offset + row * stride + x * bpp // 8
        b, g, r = data[i], data[i + 1], data[i + 2]
        return r, g, b
    return width, abs(height), pixel


def screen():
    if os.path.exists(DUMP):
        os.remove(DUMP)
    command("screendump " + DUMP)
    for _ in range(20):
        if os.path.exists(DUMP) and os.path.getsize(DUMP) > 0:
            break
        time.sleep(0.2)
    data = open(DUMP, "rb").read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    pixels = parts[3]
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


bw, bh, background = read_bmp(main_bmp)


def shows_start_screen():
    """The share of sample points on the right of the scene that show the kiosk's background
    picture (the start screen draws its buttons on the left), and the screen's size. The
    kiosk scales its scene uniformly to the screen and centres it."""
    width, height, pixel = screen()
    scale = min(width / bw, height / bh)
    left, top = (width - bw * scale) / 2, (height - bh * scale) / 2
    same = total = 0
    for y in range(300, bh - 10, 16):
        for x in range(bw // 2, bw - 10, 16):
            total += 1
            a = pixel(int(left + x * scale), int(top + y * scale))
            same += all(abs(p - q) <= 24 for p, q in zip(a, background(x, y)))
    return same / total, (width, height)


start = time.time()
share, size = 0.0, None
while time.time() - start < 900:
    share, size = shows_start_screen()
    if share > 0.9:
        break
    time.sleep(2)
print("boot-session: start screen after %.0f s (screen %s, %.0f%% of the samples as the "
      "background)" % (time.time() - start, size, share * 100))
if share > 0.9:
    for group in KEYS:
        for key in group:
            command("sendkey " + key)
            time.sleep(1)
        time.sleep(4)
        share, _ = shows_start_screen()
        print("boot-session: %-28s the start screen %s (%.0f%%)"
              % (" then ".join(group), "still shows" if share > 0.9 else "is GONE", share * 100))
control = connect(CONTROL)
control.sendall(b"go\n")
control.close()
