#!/usr/bin/env python3
"""Draws the program's icons into resources/Icons/ as small RGBA PNG files.

Every icon is a few shapes (polygons, ellipses, lines) sampled 4 x 4 times per pixel, so
the edges are smooth and the files stay a few hundred bytes. Run it after changing a
drawing and commit the output:  tools/make-icons/make-icons.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def _blend(self, x, y, rgb, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b = rgb
        dr, dg, db, da = self.px[y][x]
        a = cover
        oa = a + da / 255.0 * (1 - a)
        if oa <= 0:
            return
        def mix(s, d):
            return (s * a + d * (da / 255.0) * (1 - a)) / oa
        self.px[y][x] = (round(mix(r, dr)), round(mix(g, dg)), round(mix(b, db)), round(oa * 255))

    def fill(self, inside, rgb, shade=None):
        """Covers every pixel by the share of its samples for which inside(x, y) holds.
        shade(x, y) -> factor brightens or darkens the colour across the shape."""
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for j in range(SS):
                    for i in range(SS):
                        if inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS):
                            n += 1
                if n:
                    c = rgb
                    if shade:
                        f = shade(x + 0.5, y + 0.5)
                        c = tuple(max(0, min(255, int(v * f))) for v in rgb)
                    self._blend(x, y, c, n / (SS * SS))

    def polygon(self, pts, rgb, shade=None):
        self.fill(lambda x, y: _in_polygon(pts, x, y), rgb, shade)

    def outline(self, pts, rgb, width=1.0, closed=True):
        segs = list(zip(pts, pts[1:] + ([pts[0]] if closed else [])))
        self.fill(lambda x, y: any(_seg_dist(a, b, x, y) <= width / 2 for a, b in segs), rgb)

    def line(self, a, b, rgb, width=1.0):
        self.outline([a, b], rgb, width, closed=False)

    def ellipse(self, cx, cy, rx, ry, rgb, shade=None):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, rgb, shade)

    def ring(self, cx, cy, r, width, rgb):
        self.fill(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2, rgb)

    def rect(self, x0, y0, x1, y1, rgb):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], rgb)

    def png(self):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(
                ">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        head = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def _in_polygon(pts, x, y):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def _seg_dist(a, b, x, y):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def scaled(pts, k):
    return [(x * k, y * k) for x, y in pts]


# Colours
GREEN = (60, 170, 60)
YELLOW = (235, 200, 40)
RED = (210, 40, 40)
BLUE = (40, 100, 210)
ORANGE = (240, 150, 30)
GRAY = (120, 120, 120)
DARK = (60, 60, 60)
WHITE = (255, 255, 255)
PAPER = (250, 250, 250)


def arrow(size, rgb):
    c = Canvas(size, size)
    k = size / 16.0
    pts = scaled([(1, 5.5), (8, 5.5), (8, 2), (15, 8), (8, 14), (8, 10.5), (1, 10.5)], k)
    # lighter on top, darker below: the recolouring keeps this shading
    c.polygon(pts, rgb, shade=lambda x, y: 1.25 - 0.5 * y / size)
    c.outline(pts, tuple(v // 2 for v in rgb), 1.0 * k)
    return c


def round_sign(size, rgb, glyph):
    c = Canvas(size, size)
    r = size / 2 - 1
    c.ellipse(size / 2, size / 2, r, r, rgb, shade=lambda x, y: 1.2 - 0.4 * y / size)
    c.ring(size / 2, size / 2, r - 0.5, 1.0, tuple(v // 2 for v in rgb))
    glyph(c, size)
    return c


def question_glyph(c, s):
    k = s / 48.0
    c.fill(lambda x, y: abs(math.hypot(x - 24 * k, y - 18 * k) - 7 * k) <= 2.5 * k
           and not (x < 24 * k and y > 18 * k), WHITE)
    c.line((24 * k, 25 * k), (24 * k, 30 * k), WHITE, 5 * k)
    c.ellipse(24 * k, 37 * k, 3 * k, 3 * k, WHITE)


def info_glyph(c, s):
    k = s / 48.0
    c.ellipse(24 * k, 13 * k, 3.2 * k, 3.2 * k, WHITE)
    c.rect(21 * k, 20 * k, 27 * k, 37 * k, WHITE)


def exclamation_glyph(c, s):
    k = s / 16.0
    c.line((8 * k, 4 * k), (8 * k, 9 * k), WHITE, 2.2 * k)
    c.ellipse(8 * k, 12 * k, 1.2 * k, 1.2 * k, WHITE)


def warning(size):
    c = Canvas(size, size)
    k = size / 48.0
    pts = scaled([(24, 3), (46, 44), (2, 44)], k)
    c.polygon(pts, YELLOW, shade=lambda x, y: 1.1 - 0.2 * y / size)
    c.outline(pts, (150, 110, 0), 1.5 * k)
    c.line((24 * k, 16 * k), (24 * k, 31 * k), DARK, 5 * k)
    c.ellipse(24 * k, 38 * k, 3 * k, 3 * k, DARK)
    return c


def document(size, fold_rgb=GRAY):
    """A sheet with a folded corner; returns the canvas and the scale."""
    c = Canvas(size, size)
    k = size / 16.0
    sheet = scaled([(2.5, 0.5), (10, 0.5), (13.5, 4), (13.5, 15.5), (2.5, 15.5)], k)
    c.polygon(sheet, PAPER)
    c.outline(sheet, fold_rgb, 1.0 * k)
    c.polygon(scaled([(10, 0.5), (10, 4), (13.5, 4)], k), (210, 210, 210))
    return c, k


def document_lines(c, k, rows=(6, 8.5, 11, 13.5)):
    for y in rows:
        c.line((4.5 * k, y * k), (11.5 * k, y * k), (150, 150, 160), 1.0 * k)


def document_letter(letter_rgb):
    c, k = document(16)
    c.rect(4 * k, 7 * k, 12 * k, 14 * k, letter_rgb)
    return c


def document_attribute(ch, rgb):
    c = document_letter(rgb)
    # a white mark for the letter: h a post and a hump, c an open ring, s a zigzag
    if ch == "h":
        c.line((6, 8), (6, 13), WHITE, 1.4)
        c.line((6, 10.5), (9.5, 10.5), WHITE, 1.4)
        c.line((9.5, 10.5), (9.5, 13), WHITE, 1.4)
    elif ch == "c":
        c.fill(lambda x, y: abs(math.hypot(x - 8, y - 10.5) - 2.4) <= 0.7 and x < 9.3, WHITE)
    else:
        c.outline([(10, 8.5), (6.5, 8.5), (6.5, 10.5), (9.5, 10.5), (9.5, 12.5), (6, 12.5)],
                  WHITE, 1.3, closed=False)
    return c


def document_text():
    c, k = document(16)
    document_lines(c, k)
    return c


def document_empty():
    return document(16)[0]


def document_copy():
    c = Canvas(16, 16)
    for dx, dy in ((0, 0), (4, 4)):
        sheet = [(1.5 + dx, 0.5 + dy), (10.5 + dx, 0.5 + dy), (10.5 + dx, 11.5 + dy),
                 (1.5 + dx, 11.5 + dy)]
        c.polygon(sheet, PAPER)
        c.outline(sheet, GRAY)
    return c


def document_exclamation():
    c, k = document(16)
    document_lines(c, k, rows=(6, 8.5))
    c.ellipse(11, 11.5, 4.3, 4.3, RED)
    c.line((11, 8.8), (11, 11.8), WHITE, 1.5)
    c.ellipse(11, 13.8, 0.8, 0.8, WHITE)
    return c


def document_pencil(size):
    c, k = document(size)
    document_lines(c, k, rows=(5, 7.5, 10))
    c.line((6 * k, 14 * k), (14.5 * k, 5.5 * k), ORANGE, 2.6 * k)
    c.polygon(scaled([(4.5, 15.5), (5.2, 12.8), (7.2, 14.8)], k), DARK)
    return c


def clipboard_paste():
    c = Canvas(16, 16)
    board = [(1.5, 2.5), (12.5, 2.5), (12.5, 15.5), (1.5, 15.5)]
    c.polygon(board, (190, 140, 80))
    c.outline(board, (120, 80, 40))
    c.rect(4.5, 1, 9.5, 4, GRAY)
    sheet = [(6.5, 6.5), (15.5, 6.5), (15.5, 15.5), (6.5, 15.5)]
    c.polygon(sheet, PAPER)
    c.outline(sheet, GRAY)
    for y in (9, 11, 13):
        c.line((8.5, y), (13.5, y), (150, 150, 160))
    return c


def control_power_red():
    c = Canvas(16, 16)
    c.fill(lambda x, y: abs(math.hypot(x - 8, y - 8.5) - 5.5) <= 1.0 and
           not (abs(x - 8) < 2.5 and y < 8), RED)
    c.line((8, 1.5), (8, 8), RED, 2.0)
    return c


def broom():
    c = Canvas(16, 16)
    c.line((14.5, 1.5), (7.5, 8.5), (150, 100, 50), 1.8)
    c.polygon([(7, 7), (10, 10), (5, 15.5), (0.5, 15.5), (0.5, 11)], YELLOW)
    c.outline([(7, 7), (10, 10), (5, 15.5), (0.5, 15.5), (0.5, 11)], (150, 110, 0))
    for a, b in (((3, 12), (1.5, 15)), ((5, 11.5), (3.5, 15)), ((7, 10.5), (5, 14))):
        c.line(a, b, (150, 110, 0), 0.8)
    return c


def funnel_small():
    c = Canvas(16, 16)
    pts = [(2, 3), (14, 3), (9.5, 8.5), (9.5, 14), (6.5, 12.5), (6.5, 8.5)]
    c.polygon(pts, BLUE, shade=lambda x, y: 1.3 - 0.6 * y / 16)
    c.outline(pts, (20, 50, 110))
    return c


def paint_can():
    c = Canvas(16, 16)
    can = [(3, 6), (11, 6), (11, 15), (3, 15)]
    c.polygon(can, GRAY, shade=lambda x, y: 1.4 - 0.6 * x / 16)
    c.outline(can, DARK)
    c.ellipse(7, 6, 4, 1.5, (90, 90, 90))
    c.polygon([(11, 6), (15, 8), (15, 12), (13.5, 12), (13.5, 9.5), (11, 8.5)], BLUE)
    c.fill(lambda x, y: abs(math.hypot(x - 7, y - 6) - 5) <= 0.5 and y < 6, DARK)
    return c


def menu_indicator(rgb):
    c = Canvas(8, 8)
    c.polygon([(1, 2.5), (7, 2.5), (4, 6)], rgb)
    return c


def checkbox_hollow():
    c = Canvas(16, 16)
    box = [(2.5, 2.5), (13.5, 2.5), (13.5, 13.5), (2.5, 13.5)]
    c.polygon(box, WHITE)
    c.outline(box, GRAY)
    return c


def cursor_rect_sel():
    """A cross whose hot spot is (4, 11), beside a dashed rectangle."""
    c = Canvas(16, 16)
    for a, b in (((4, 7), (4, 15)), ((0, 11), (8, 11))):
        c.line(a, b, WHITE, 3)
    for a, b in (((4, 7.5), (4, 14.5)), ((0.5, 11), (7.5, 11))):
        c.line(a, b, (0, 0, 0), 1)
    for x in range(7, 16, 2):
        c.rect(x, 1, x + 1, 2, (0, 0, 0))
        c.rect(x, 8, x + 1, 9, (0, 0, 0))
    for y in range(1, 9, 2):
        c.rect(7, y, 8, y + 1, (0, 0, 0))
        c.rect(15, y, 16, y + 1, (0, 0, 0))
    return c


def dot(size, rgb, hollow=False):
    """A round mark: filled (set breakpoint) or a ring (disabled or cleared)."""
    c = Canvas(size, size)
    r = size / 2 - 1
    if hollow:
        c.ring(size / 2, size / 2, r - 0.75, 1.5, rgb)
    else:
        c.ellipse(size / 2, size / 2, r, r, rgb, shade=lambda x, y: 1.25 - 0.5 * y / size)
        c.ring(size / 2, size / 2, r - 0.5, 1.0, tuple(v * 2 // 3 for v in rgb))
    return c


def diamond(size, rgb, hollow=False):
    """A tracepoint mark."""
    c = Canvas(size, size)
    m = size / 2
    pts = [(m, 0.5), (size - 0.5, m), (m, size - 0.5), (0.5, m)]
    if hollow:
        c.outline(pts, rgb, 1.5)
    else:
        c.polygon(pts, rgb, shade=lambda x, y: 1.25 - 0.5 * y / size)
        c.outline(pts, tuple(v * 2 // 3 for v in rgb), 1.0)
    return c


def play(size):
    c = Canvas(size, size)
    pts = [(2, 1), (size - 1, size / 2), (2, size - 1)]
    c.polygon(pts, GREEN)
    c.outline(pts, tuple(v // 2 for v in GREEN), 1.0)
    return c


def stop(size):
    c = Canvas(size, size)
    c.rect(1.5, 1.5, size - 1.5, size - 1.5, RED)
    c.outline([(1.5, 1.5), (size - 1.5, 1.5), (size - 1.5, size - 1.5), (1.5, size - 1.5)],
              tuple(v // 2 for v in RED), 1.0)
    return c


def titlebar_close(rgb):
    """The cross of a dock's close button (normal title: dark, focused title: white)."""
    c = Canvas(10, 10)
    c.line((1.5, 1.5), (8.5, 8.5), rgb, 1.6)
    c.line((8.5, 1.5), (1.5, 8.5), rgb, 1.6)
    return c


ICONS = {
    "breakpoint-11.png": lambda: dot(11, RED),
    "breakpoint-clear-11.png": lambda: dot(11, RED, hollow=True),
    "breakpoint-17.png": lambda: dot(17, RED),
    "breakpoint-disabled-17.png": lambda: dot(17, GRAY, hollow=True),
    "tracepoint-12.png": lambda: diamond(12, BLUE),
    "tracepoint-disabled-12.png": lambda: diamond(12, GRAY, hollow=True),
    "tracepoint-17.png": lambda: diamond(17, BLUE),
    "tracepoint-disabled-16.png": lambda: diamond(16, GRAY, hollow=True),
    "grey-dot-17.png": lambda: dot(17, GRAY),
    "play-12.png": lambda: play(12),
    "stop-12.png": lambda: stop(12),
    "titlebar-close-icon.png": lambda: titlebar_close(DARK),
    "titlebar-close-icon-white.png": lambda: titlebar_close(WHITE),
    "arrow-pc.png": lambda: arrow(16, GREEN),
    "arrow-pc-12.png": lambda: arrow(12, GREEN),
    "arrow-pc-yellow.png": lambda: arrow(16, YELLOW),
    "arrow-pc-yellow-12.png": lambda: arrow(12, YELLOW),
    "question-48.png": lambda: round_sign(48, BLUE, question_glyph),
    "info-48.png": lambda: round_sign(48, BLUE, info_glyph),
    "warning-48.png": lambda: warning(48),
    "exclamation-red.png": lambda: round_sign(16, RED, exclamation_glyph),
    "document-pencil-32.png": lambda: document_pencil(32),
    "document-attribute-c.png": lambda: document_attribute("c", BLUE),
    "document-attribute-h.png": lambda: document_attribute("h", (150, 60, 170)),
    "document-attribute-s.png": lambda: document_attribute("s", GREEN),
    "document-text.png": document_text,
    "document-empty.png": document_empty,
    "document-copy.png": document_copy,
    "document--exclamation.png": document_exclamation,
    "clipboard-paste-document-text.png": clipboard_paste,
    "control-power-red.png": control_power_red,
    "broom.png": broom,
    "funnel-small.png": funnel_small,
    "paint-can-medium.png": paint_can,
    "menu-indicator-small.png": lambda: menu_indicator(DARK),
    "menu-indicator-small-white.png": lambda: menu_indicator(WHITE),
    "checkbox-hollow.png": checkbox_hollow,
    "cursor-rect-sel.png": cursor_rect_sel,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "Icons")
    os.makedirs(out, exist_ok=True)
    for name, draw in sorted(ICONS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
