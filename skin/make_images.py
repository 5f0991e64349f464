#!/usr/bin/env python3
"""Draws the skin's images (plain shapes and gradients) as PNG files.

The PNGs are committed; run this again after changing a drawing:
    python3 skin/make_images.py
Only the standard library is used (zlib and struct write the PNG).
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, w, h, color=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(color) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] / 255.0
            d = self.px[y * self.w + x]
            out_a = a + d[3] / 255.0 * (1 - a)
            if out_a <= 0:
                self.px[y * self.w + x] = [0, 0, 0, 0]
                return
            for i in range(3):
                d[i] = int((c[i] * a + d[i] * d[3] / 255.0 * (1 - a)) / out_a + 0.5)
            d[3] = int(out_a * 255 + 0.5)

    def rect(self, x0, y0, x1, y1, c, radius=0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if radius and not self._in_round(x, y, x0, y0, x1, y1, radius):
                    continue
                self.put(x, y, c)

    @staticmethod
    def _in_round(x, y, x0, y0, x1, y1, r):
        cx = min(max(x, x0 + r), x1 - 1 - r)
        cy = min(max(y, y0 + r), y1 - 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def vgradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
            for x in range(self.w):
                self.px[y * self.w + x] = list(c)

    def line(self, x0, y0, x1, y1, c, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(width):
                for dy in range(width):
                    self.put(int(x + dx - width // 2), int(y + dy - width // 2), c)

    def circle(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def save(self, path):
        raw = b"".join(
            b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
            for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


BLUE = (47, 128, 237, 255)
BLUE_HOT = (86, 155, 245, 255)
BLUE_DOWN = (30, 100, 200, 255)
GREY = (120, 126, 140, 255)
LIGHT = (210, 214, 222, 255)
WHITE = (255, 255, 255, 255)
DARK = (30, 34, 48, 255)


def button(w, h, color, name, folder):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, color, radius=min(6, h // 2))
    c.save(os.path.join(HERE, folder, name))


def close_button(name, background, folder):
    c = Canvas(24, 24)
    if background:
        c.rect(0, 0, 24, 24, background, radius=4)
    c.line(7, 7, 17, 17, WHITE, 2)
    c.line(17, 7, 7, 17, WHITE, 2)
    c.save(os.path.join(HERE, folder, name))


def arrow(name, up):
    c = Canvas(16, 16)
    for i in range(5):
        y = 5 + i if not up else 10 - i
        c.line(3 + i, y, 12 - i, y, LIGHT)
    c.save(os.path.join(HERE, "install", name))


def check(name, checked):
    c = Canvas(16, 16)
    c.rect(0, 0, 16, 16, BLUE if checked else LIGHT, radius=3)
    c.rect(2, 2, 14, 14, BLUE if checked else DARK, radius=2)
    if checked:
        c.line(4, 8, 7, 11, WHITE, 2)
        c.line(7, 11, 12, 4, WHITE, 2)
    c.save(os.path.join(HERE, "install", name))


def directory(name, split):
    c = Canvas(700, 32)
    c.rect(0, 0, 700, 32, LIGHT, radius=4)
    c.rect(1, 1, 699, 31, (44, 49, 66, 255), radius=4)
    if split:
        c.rect(610, 6, 611, 26, LIGHT)
    c.save(os.path.join(HERE, "install", name))


def banner(name, folder, w, h):
    c = Canvas(w, h)
    c.vgradient((38, 58, 110, 255), (30, 34, 48, 255))
    # The emblem keeps 6 pixels clear of the edges on a short banner.
    r = min(46, h // 2 - 6)
    cx, cy = w // 2, (h // 2 - 10) if h >= 2 * (46 + 16) else h // 2
    a = r * 14 // 46
    c.circle(cx, cy, r, (47, 128, 237, 200))
    c.circle(cx, cy, r * 30 // 46, (30, 34, 48, 255))
    c.line(cx - a, cy, cx + a, cy, WHITE, 4)
    c.line(cx + 2, cy - 12 * a // 14, cx + a, cy, WHITE, 4)
    c.line(cx + 2, cy + 12 * a // 14, cx + a, cy, WHITE, 4)
    c.save(os.path.join(HERE, folder, name))


def icon(name, size=48):
    # The programs' icon: the banner's emblem alone, on a transparent ground.
    c = Canvas(size, size)
    cx = cy = size // 2
    r = size // 2 - 1
    a = r * 14 // 46 + 2
    c.circle(cx, cy, r, (47, 128, 237, 255))
    c.circle(cx, cy, r * 30 // 46, (30, 34, 48, 255))
    c.line(cx - a, cy, cx + a, cy, WHITE, 3)
    c.line(cx + 1, cy - 12 * a // 14, cx + a, cy, WHITE, 3)
    c.line(cx + 1, cy + 12 * a // 14, cx + a, cy, WHITE, 3)
    os.makedirs(os.path.join(HERE, "icon"), exist_ok=True)
    c.save(os.path.join(HERE, "icon", name))


def bar(name, color, folder, w, h=8):
    # Drawn at the bar's own size, so the fore image is cut to the value
    # rather than squeezed, and the background's round ends keep their shape.
    c = Canvas(w, h)
    c.rect(0, 0, w, h, color, radius=h // 2)
    c.save(os.path.join(HERE, folder, name))


def state_overlay(name, color, folder):
    # The hot or pushed look of a text-only button: a rounded tint drawn
    # under the text, stretched by its corners (4 pixels) to the button.
    c = Canvas(24, 24)
    c.rect(0, 0, 24, 24, color, radius=4)
    c.save(os.path.join(HERE, folder, name))


def main():
    close_button("close_normal.png", None, "common")
    close_button("close_hot.png", (232, 72, 72, 255), "common")
    close_button("close_pushed.png", (190, 50, 50, 255), "common")
    button(120, 36, BLUE, "btn_normal.png", "common")
    button(120, 36, BLUE_HOT, "btn_hot.png", "common")
    button(120, 36, BLUE_DOWN, "btn_pushed.png", "common")
    button(120, 36, GREY, "btn_disabled.png", "common")
    button(120, 36, (60, 66, 86, 255), "btn_second.png", "common")
    # Installer: 740 wide less 40 on each side; updater: 520 less 30 each.
    bar("progress_bg.png", (60, 66, 86, 255), "install", 660)
    bar("progress_fore.png", BLUE, "install", 660)
    bar("update_progress_bg.png", (60, 66, 86, 255), "update", 460)
    bar("update_progress_fore.png", BLUE, "update", 460)
    state_overlay("text_hot.png", (255, 255, 255, 36), "install")
    state_overlay("text_pushed.png", (47, 128, 237, 90), "install")
    button(220, 50, BLUE, "install_normal.png", "install")
    button(220, 50, BLUE_HOT, "install_hot.png", "install")
    button(220, 50, BLUE_DOWN, "install_pushed.png", "install")
    button(220, 50, GREY, "install_disabled.png", "install")
    arrow("defaultStyle.png", up=False)
    arrow("customStyle.png", up=True)
    check("check_off.png", False)
    check("check_on.png", True)
    directory("directory.png", True)
    directory("directory_noSplit.png", False)
    banner("banner.png", "install", 740, 230)
    banner("update_banner.png", "update", 520, 100)
    icon("program.png")


if __name__ == "__main__":
    main()
