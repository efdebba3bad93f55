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


def arrow(size, rgb, left=False):
    c = Canvas(size, size)
    k = size / 16.0
    pts = [(1, 5.5), (8, 5.5), (8, 2), (15, 8), (8, 14), (8, 10.5), (1, 10.5)]
    pts = scaled([(16 - x, y) for x, y in pts] if left else pts, k)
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


def small_watch(size):
    """A data breakpoint's small mark: the watch bar of the larger icons."""
    c = Canvas(size, size)
    rgb = (230, 120, 30)
    pts = [(0.5, 1.5), (size - 0.5, 1.5), (size - 0.5, size - 1.5), (0.5, size - 1.5)]
    c.polygon(pts, rgb)
    c.outline(pts, tuple(v * 2 // 3 for v in rgb))
    c.line((2, size / 2), (size - 2, size / 2), WHITE, 1.0)
    return c


def tracepoint_op(size, start):
    """A tracepoint mark with the trace start (a play triangle) or stop (a square) in it."""
    c = diamond(size, BLUE)
    m = size / 2
    if start:
        c.polygon([(m - 1.5, m - 2.2), (m + 2.2, m), (m - 1.5, m + 2.2)], WHITE)
    else:
        c.rect(m - 1.8, m - 1.8, m + 1.8, m + 1.8, WHITE)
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


def paint_tube_small(size):
    """The paint tube drawn on a smaller canvas."""
    c = Canvas(size, size)
    k = size / 16
    body = scaled([(2, 11), (9, 4), (12, 7), (5, 14)], k)
    c.polygon(body, (200, 200, 210))
    c.outline(body, GRAY)
    c.polygon(scaled([(9, 4), (12, 7), (14, 5), (11, 2)], k), DARK)
    c.polygon(scaled([(2, 11), (5, 14), (3, 15.5), (0.5, 13)], k), RED)
    return c


def reset_small(size):
    """A round arrow turning back, on a smaller canvas."""
    c = Canvas(size, size)
    k = size / 16
    c.fill(lambda x, y: abs(math.hypot(x - 8 * k, y - 8.5 * k) - 5 * k) <= 1.1 * k
           and not (x < 8 * k and y < 8.5 * k), BLUE)
    c.polygon(scaled([(8, 1.5), (3.5, 3.5), (8, 6.5)], k), BLUE)
    return c


def pencil_only():
    c = Canvas(16, 16)
    pencil(c, (2, 14), (14, 2))
    return c


def font_letter(c):
    c.outline([(1, 14.5), (5.5, 2), (10, 14.5)], DARK, 1.8, closed=False)
    c.line((3, 10), (8, 10), DARK, 1.4)


def font_size(plus):
    c = Canvas(16, 16)
    font_letter(c)
    (badge_plus if plus else badge_minus)(c, 12, 12, GREEN if plus else RED)
    return c


def font_reset():
    c = Canvas(16, 16)
    font_letter(c)
    c.fill(lambda x, y: abs(math.hypot(x - 12, y - 12) - 3) <= 0.8 and not (x < 12 and y < 12), BLUE)
    c.polygon([(12, 7.5), (9, 9), (12, 10.5)], BLUE)
    return c



def double_arrow(up, bar):
    """Two chevrons pointing up or down; with bar, a line across their tip (the block's end)."""
    c = Canvas(16, 16)
    def y(v):
        return v if up else 16 - v
    for tip in (4.5, 9.5):
        c.outline([(3, y(tip + 4)), (8, y(tip)), (13, y(tip + 4))], BLUE, 1.8, closed=False)
    if bar:
        c.line((3, y(2)), (13, y(2)), DARK, 1.4)
    return c


def function_icon():
    """A function's "f" on a rounded sheet."""
    c = Canvas(16, 16)
    c.polygon([(2, 1.5), (14, 1.5), (14.5, 2), (14.5, 14), (14, 14.5), (2, 14.5), (1.5, 14),
               (1.5, 2)], PAPER)
    c.outline([(2, 1.5), (14, 1.5), (14.5, 2), (14.5, 14), (14, 14.5), (2, 14.5), (1.5, 14),
               (1.5, 2)], GRAY, 1.0)
    c.outline([(11, 4), (9, 3.5), (7.5, 5), (7, 12.5)], PURPLE, 1.6, closed=False)
    c.line((5, 7.5), (10, 7.5), PURPLE, 1.4)
    return c


def function_single(rgb):
    """A function's "f" alone, for rows of a tree."""
    c = Canvas(16, 16)
    c.outline([(12, 3), (10, 2.5), (8.5, 4), (7.5, 13.5)], rgb, 1.8, closed=False)
    c.line((5, 7), (11, 7), rgb, 1.6)
    return c


def doc_search(mark):
    """A sheet with a mark and a magnifier over its lower right corner."""
    c, k = document(16)
    mark(c)
    magnifier(c, 10.5, 10.5, 3.2)
    return c


def mark_lines(c):
    document_lines(c, 1, rows=(4, 6, 8))


def mark_func(c):
    c.outline([(8, 3), (6.5, 3), (5.5, 4.5), (5.5, 9)], PURPLE, 1.3, closed=False)
    c.line((4.5, 6), (7.5, 6), PURPLE, 1.2)


def mark_symbol(c):
    c.polygon([(6.5, 2.5), (9.5, 5.5), (6.5, 8.5), (3.5, 5.5)], ORANGE)


def mark_file(c):
    c.rect(4, 3, 9, 7, FOLDER)


def match_case():
    c = Canvas(16, 16)
    c.outline([(1, 13), (4.5, 3), (8, 13)], DARK, 1.5, closed=False)
    c.line((2.5, 9.5), (6.5, 9.5), DARK, 1.2)
    c.ring(12, 10.5, 2.2, 1.2, BLUE)
    c.line((14.2, 8), (14.2, 13), BLUE, 1.2)
    return c


def match_word():
    c = Canvas(16, 16)
    c.ring(5, 8, 2.2, 1.2, DARK)
    c.line((9, 4), (9, 10.5), DARK, 1.2)
    c.ring(11.5, 8.5, 2, 1.2, DARK)
    c.outline([(1, 11), (1, 14), (15, 14), (15, 11)], BLUE, 1.3, closed=False)
    return c


def star(c, cx, cy, r, rgb, width=1.3):
    for a in (90, 30, 150):
        dx = r * math.cos(math.radians(a))
        dy = r * math.sin(math.radians(a))
        c.line((cx - dx, cy - dy), (cx + dx, cy + dy), rgb, width)


def match_wildcards(size):
    c = Canvas(size, size)
    k = size / 16.0
    star(c, 5 * k, 6 * k, 3.5 * k, DARK)
    c.ellipse(12 * k, 12.5 * k, 1.4 * k, 1.4 * k, BLUE)
    c.outline(scaled([(10, 4), (11, 2.5), (13, 2.5), (13.5, 4), (12, 6), (12, 8)], k), BLUE,
              1.2 * k, closed=False)
    return c


def match_regexp(size):
    c = Canvas(size, size)
    k = size / 16.0
    c.ellipse(4 * k, 12 * k, 1.6 * k, 1.6 * k, DARK)
    star(c, 11 * k, 7 * k, 3.8 * k, RED, 1.4 * k)
    return c


def match_inline_disassembly():
    c = Canvas(16, 16)
    for y, rgb in ((3, DARK), (6.5, GREEN), (9.5, GREEN), (13, DARK)):
        c.line((2, y), (14 if rgb == DARK else 11, y), rgb, 1.4)
    c.rect(1, 5, 2, 11, GREEN)
    return c


def rows_icon():
    c = Canvas(16, 16)
    for y in (3, 8, 13):
        c.rect(2, y - 1.5, 14, y + 1.5, (150, 175, 215))
        c.outline([(2, y - 1.5), (14, y - 1.5), (14, y + 1.5), (2, y + 1.5)], BLUE, 0.8)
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
    "exclamation-button.png": lambda: round_sign(16, ORANGE, exclamation_glyph),
    "document-pencil-32.png": lambda: document_pencil(32),
    "document-attribute-c.png": lambda: document_attribute("c", BLUE),
    "document-attribute-h.png": lambda: document_attribute("h", (150, 60, 170)),
    "document-attribute-s.png": lambda: document_attribute("s", GREEN),
    "document-text.png": document_text,
    "document-empty.png": document_empty,
    "document.png": document_text,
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


# ---- The main window's actions, menus and panels ----

LIGHT_BLUE = (110, 160, 230)
BROWN = (150, 100, 50)
FOLDER = (235, 185, 70)
PURPLE = (140, 70, 170)


def frame(c, x0, y0, x1, y1, fill, edge):
    pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    c.polygon(pts, fill)
    c.outline(pts, edge)


def toggle_all(expand):
    """Two stacked expand boxes: with a plus (expand all) or a minus (collapse all)."""
    c = Canvas(16, 16)
    frame(c, 5.5, 1.5, 14.5, 10.5, WHITE, GRAY)
    frame(c, 1.5, 5.5, 10.5, 14.5, WHITE, DARK)
    c.line((3.5, 10), (8.5, 10), DARK, 1.4)
    if expand:
        c.line((6, 7.5), (6, 12.5), DARK, 1.4)
    return c


def toggle_one(expand):
    """One expand box: a minus while its panel shows (toggle), a plus while hidden (expand)."""
    c = Canvas(16, 16)
    frame(c, 3.5, 3.5, 12.5, 12.5, WHITE, DARK)
    c.line((5.5, 8), (10.5, 8), DARK, 1.4)
    if expand:
        c.line((8, 5.5), (8, 10.5), DARK, 1.4)
    return c


def badge_plus(c, cx=12, cy=12, rgb=GREEN):
    c.ellipse(cx, cy, 3.8, 3.8, rgb)
    c.line((cx - 2.2, cy), (cx + 2.2, cy), WHITE, 1.4)
    c.line((cx, cy - 2.2), (cx, cy + 2.2), WHITE, 1.4)


def badge_minus(c, cx=12, cy=12, rgb=RED):
    c.ellipse(cx, cy, 3.8, 3.8, rgb)
    c.line((cx - 2.2, cy), (cx + 2.2, cy), WHITE, 1.4)


def lightning(c, dx=0, dy=0, rgb=YELLOW):
    pts = [(10 + dx, 7 + dy), (7 + dx, 12 + dy), (9.5 + dx, 12 + dy), (8 + dx, 16 + dy),
           (13 + dx, 10.5 + dy), (10.5 + dx, 10.5 + dy), (12.5 + dx, 7 + dy)]
    c.polygon(pts, rgb)
    c.outline(pts, (150, 110, 0), 0.6)


def small_broom(c):
    c.line((15.5, 8.5), (11.5, 12.5), BROWN, 1.4)
    c.polygon([(11, 11), (13, 13), (10, 16), (7.5, 16), (7.5, 14)], YELLOW)
    c.outline([(11, 11), (13, 13), (10, 16), (7.5, 16), (7.5, 14)], (150, 110, 0), 0.7)


def pencil(c, a=(5, 15), b=(15, 5), rgb=ORANGE):
    c.line((a[0] + 1, a[1] - 1), b, rgb, 2.6)
    c.polygon([(a[0], a[1]), (a[0] + 0.6, a[1] - 2.6), (a[0] + 2.6, a[1] - 0.6)], DARK)


def magnifier(c, cx=6.5, cy=6.5, r=4.5, rgb=BLUE):
    c.line((cx + r * 0.7, cy + r * 0.7), (cx + r * 2, cy + r * 2), BROWN, 2.4)
    c.ellipse(cx, cy, r, r, (220, 235, 255))
    c.ring(cx, cy, r - 0.5, 1.3, rgb)


def eye(c, rgb=BLUE):
    c.fill(lambda x, y: ((x - 7) / 6.5) ** 2 + ((y - 7) / 3.8) ** 2 <= 1, WHITE)
    c.fill(lambda x, y: abs(((x - 7) / 6.5) ** 2 + ((y - 7) / 3.8) ** 2 - 1) <= 0.25, DARK)
    c.ellipse(7, 7, 2.4, 2.4, rgb)
    c.ellipse(7, 7, 1.0, 1.0, (0, 0, 0))


def folder(c, open_=False, rgb=FOLDER):
    back = [(0.5, 3.5), (6, 3.5), (7.5, 5), (14.5, 5), (14.5, 14.5), (0.5, 14.5)]
    c.polygon(back, tuple(int(v * 0.85) for v in rgb))
    c.outline(back, (150, 110, 30))
    if open_:
        front = [(2.5, 7.5), (15.5, 7.5), (13.5, 14.5), (0.5, 14.5)]
    else:
        front = [(0.5, 7), (14.5, 7), (14.5, 14.5), (0.5, 14.5)]
    c.polygon(front, rgb)
    c.outline(front, (150, 110, 30))


def disk(c, dx=0, dy=0, rgb=(50, 50, 60)):
    body = [(1.5 + dx, 1.5 + dy), (12.5 + dx, 1.5 + dy), (14.5 + dx, 3.5 + dy), (14.5 + dx, 14.5 + dy),
            (1.5 + dx, 14.5 + dy)]
    c.polygon(body, rgb)
    c.rect(4 + dx, 2 + dy, 11 + dx, 6.5 + dy, (200, 200, 210))
    c.rect(3.5 + dx, 9 + dy, 12.5 + dx, 14 + dy, WHITE)


def window_icon(glyph, title=BLUE):
    c = Canvas(16, 16)
    frame(c, 0.5, 1.5, 15.5, 14.5, WHITE, (70, 90, 130))
    c.rect(1, 2, 15, 4.5, title)
    glyph(c)
    return c


def g_lines(rgb, rows=(6.5, 8.5, 10.5, 12.5), x0=3, x1=13):
    def g(c):
        for i, y in enumerate(rows):
            c.line((x0, y), (x1 - (i % 2) * 3, y), rgb, 1.0)
    return g


def g_grid(rgb):
    def g(c):
        for y in (6, 9, 12):
            for x in (3, 7, 11):
                c.rect(x, y, x + 2.5, y + 2, rgb)
    return g


def g_dot(rgb):
    return lambda c: (c.ellipse(8, 9.5, 3.5, 3.5, rgb), c.ring(8, 9.5, 3.2, 0.8, tuple(v * 2 // 3 for v in rgb)))


def g_text(rows):
    """Tiny bars of text in two colours: a name and a value."""
    def g(c):
        for y in rows:
            c.line((2.5, y), (7, y), BLUE, 1.2)
            c.line((8.5, y), (13, y), DARK, 1.2)
    return g


def g_console(c):
    c.rect(1, 4.5, 15, 14, (30, 30, 30))
    c.outline([(3, 7), (5.5, 9), (3, 11)], (220, 220, 220), 1.0, closed=False)
    c.line((7, 11.5), (11, 11.5), (220, 220, 220), 1.0)


def g_terminal(c):
    c.rect(1, 4.5, 15, 14, (20, 40, 20))
    for y in (7, 9.5, 12):
        c.line((3, y), (11 - (y > 9) * 3, y), (90, 220, 90), 1.0)


def g_wave(rgb):
    def g(c):
        pts = [(1.5 + i * 0.5, 9.5 - 3 * math.sin(i * 0.5)) for i in range(27)]
        c.outline(pts, rgb, 1.3, closed=False)
    return g


def g_bars(rgb, heights=(3, 6, 4, 8, 5)):
    def g(c):
        for i, h in enumerate(heights):
            x = 2.5 + i * 2.3
            c.rect(x, 13.5 - h, x + 1.6, 13.5, rgb)
    return g


def g_hbars(c):
    for i, (x0, x1, rgb) in enumerate(((2, 9, BLUE), (5, 13, GREEN), (3, 7, ORANGE))):
        y = 6 + i * 2.7
        c.rect(x0, y, x1, y + 1.8, rgb)


def g_nodes(c):
    c.line((8, 7), (4.5, 12), DARK, 0.9)
    c.line((8, 7), (11.5, 12), DARK, 0.9)
    for x, y in ((8, 7), (4.5, 12), (11.5, 12)):
        c.ellipse(x, y, 1.8, 1.8, ORANGE)


def g_stack(c):
    for i in range(3):
        y = 6 + i * 2.8
        c.rect(3 + i, y, 13 - i, y + 2, (80 + 50 * i, 120, 200))


def g_pie(c):
    c.ellipse(8, 9.5, 4, 4, BLUE)
    c.fill(lambda x, y: (x - 8) ** 2 + (y - 9.5) ** 2 <= 16 and x >= 8 and y <= 9.5, ORANGE)


def g_gear(c):
    c.fill(lambda x, y: math.hypot(x - 8, y - 9.5) <= 3.2 + 1.0 * (math.cos(6 * math.atan2(y - 9.5, x - 8)) > 0), GRAY)
    c.ellipse(8, 9.5, 1.3, 1.3, WHITE)


def g_globe(c):
    c.ellipse(8, 9.5, 4, 4, (90, 160, 220))
    c.ring(8, 9.5, 3.8, 0.8, (30, 80, 150))
    c.line((4, 9.5), (12, 9.5), (30, 80, 150), 0.8)
    c.fill(lambda x, y: abs(((x - 8) / 1.8) ** 2 + ((y - 9.5) / 4) ** 2 - 1) <= 0.3, (30, 80, 150))


def g_letter_f(c):
    c.line((9.5, 6), (7.5, 6), PURPLE, 1.3)
    c.line((7.5, 6), (6.5, 13.5), PURPLE, 1.3)
    c.line((5, 9), (9, 9), PURPLE, 1.3)


def g_zigzag(c):
    c.outline([(2.5, 6.5), (12, 6.5), (4, 9.5), (12, 9.5), (4, 12.5), (13, 12.5)], GREEN, 1.1, closed=False)


def g_eye(c):
    c.fill(lambda x, y: ((x - 8) / 5) ** 2 + ((y - 9.5) / 3) ** 2 <= 1, (200, 220, 255))
    c.ellipse(8, 9.5, 1.8, 1.8, BLUE)


def g_diamond(c):
    pts = [(8, 5.5), (12, 9.5), (8, 13.5), (4, 9.5)]
    c.polygon(pts, PURPLE)


def g_plug(c):
    c.rect(5, 7, 11, 11, GRAY)
    c.line((6.5, 5), (6.5, 7), DARK, 1)
    c.line((9.5, 5), (9.5, 7), DARK, 1)
    c.line((8, 11), (8, 14), DARK, 1.2)


def g_magnifier(c):
    c.line((9.5, 10.5), (13, 14), BROWN, 1.6)
    c.ellipse(7, 8.5, 3, 3, (220, 235, 255))
    c.ring(7, 8.5, 2.7, 1.0, BLUE)


def g_doc(c):
    sheet = [(5, 5.5), (10, 5.5), (12, 7.5), (12, 13.5), (5, 13.5)]
    c.polygon(sheet, PAPER)
    c.outline(sheet, GRAY, 0.8)
    for y in (8, 10, 12):
        c.line((6.5, y), (10.5, y), BLUE, 0.8)


def g_lightning(c):
    lightning(c, -2.5, -2.5)


def g_letter_l(c):
    c.line((6, 6), (6, 13), GREEN, 1.5)
    c.line((6, 13), (10.5, 13), GREEN, 1.5)


WINDOW_GLYPHS = {
    "window-registers.png": g_text((6.5, 9, 11.5)),
    "window-disassembly.png": g_lines(DARK),
    "window-console.png": g_console,
    "window-memory.png": g_grid(BLUE),
    "window-global-data.png": g_globe,
    "window-watched-data.png": g_eye,
    "window-smartview.png": g_diamond,
    "window-instruction-trace.png": g_zigzag,
    "window-breakpoints.png": g_dot(RED),
    "window-local-data.png": g_letter_l,
    "window-functions.png": g_letter_f,
    "window-call-graph.png": g_nodes,
    "window-code-profile.png": g_bars(ORANGE),
    "window-symbol-trace.png": g_wave(BLUE),
    "window-webcontrol.png": g_plug,
    "window-find-results.png": g_magnifier,
    "window-source-files.png": g_doc,
    "window-terminal.png": g_terminal,
    "window-timeline.png": g_hbars,
    "window-os.png": g_gear,
    "window-memory-usage.png": g_pie,
    "window-call-stack.png": g_stack,
    "window-power-graph.png": g_lightning,
}


def magnifier_big(size):
    c = Canvas(size, size)
    k = size / 16.0
    c.line((9.5 * k, 9.5 * k), (14.5 * k, 14.5 * k), BROWN, 3 * k)
    c.ellipse(6.5 * k, 6.5 * k, 5 * k, 5 * k, (215, 235, 255))
    c.ring(6.5 * k, 6.5 * k, 4.6 * k, 1.6 * k, BLUE)
    c.ellipse(5 * k, 5 * k, 1.3 * k, 1.3 * k, WHITE)
    return c


def door_open_out():
    c = Canvas(16, 16)
    frame(c, 2.5, 1.5, 10.5, 15, (200, 170, 120), BROWN)
    c.polygon([(2.5, 1.5), (7, 3), (7, 16), (2.5, 15)], (170, 120, 60))
    c.polygon([(9, 6.5), (12, 6.5), (12, 4.5), (15.5, 8), (12, 11.5), (12, 9.5), (9, 9.5)], GREEN)
    return c


def folder_open_document():
    c = Canvas(16, 16)
    folder(c, open_=False)
    sheet = [(4.5, 1.5), (12.5, 1.5), (12.5, 9), (4.5, 9)]
    c.polygon(sheet, PAPER)
    c.outline(sheet, GRAY)
    for y in (3.5, 5.5):
        c.line((6, y), (11, y), (150, 150, 160))
    front = [(2.5, 8.5), (15.5, 8.5), (13.5, 14.5), (0.5, 14.5)]
    c.polygon(front, FOLDER)
    c.outline(front, (150, 110, 30))
    return c


def folder_plain(open_):
    c = Canvas(16, 16)
    folder(c, open_)
    return c


def folder_search():
    c = Canvas(16, 16)
    folder(c)
    c.line((10, 10), (14.5, 14.5), BROWN, 1.8)
    c.ellipse(8.5, 8.5, 3, 3, (220, 235, 255))
    c.ring(8.5, 8.5, 2.7, 1.0, BLUE)
    return c


def disk_black():
    c = Canvas(16, 16)
    disk(c)
    return c


def disks_black():
    c = Canvas(16, 16)
    c.polygon([(0.5, 0.5), (9.5, 0.5), (11.5, 2.5), (11.5, 11), (0.5, 11)], (90, 90, 100))
    disk(c, 1, 1)
    return c


def documents_stack_new():
    c = Canvas(16, 16)
    for d in (0, 2.5):
        sheet = [(1.5 + d, 0.5 + d), (9.5 + d, 0.5 + d), (9.5 + d, 11.5 + d), (1.5 + d, 11.5 + d)]
        c.polygon(sheet, PAPER)
        c.outline(sheet, GRAY)
    badge_plus(c, 12, 12)
    return c


def wand():
    c = Canvas(16, 16)
    c.line((1.5, 14.5), (10, 6), DARK, 2)
    c.line((9, 7), (10.5, 5.5), WHITE, 2)
    for a, b in (((12.5, 1), (12.5, 5)), ((10.5, 3), (14.5, 3)), ((14, 7), (15.5, 8.5))):
        c.line(a, b, YELLOW, 1.2)
    return c


def cross_small():
    c = Canvas(16, 16)
    c.line((5, 5), (11, 11), RED, 2)
    c.line((11, 5), (5, 11), RED, 2)
    return c


def doc_with(extra, lines=True):
    c, k = document(16)
    if lines:
        document_lines(c, k)
    extra(c)
    return c


def reload_mark(c):
    c.fill(lambda x, y: abs(math.hypot(x - 10.5, y - 10.5) - 3.5) <= 0.9 and not (x > 10.5 and y < 10.5), GREEN)
    c.polygon([(10.5, 5.5), (14.5, 7), (10.5, 9)], GREEN)


def plug_connect():
    c = Canvas(16, 16)
    c.rect(1, 6, 6, 10, GRAY)
    c.line((6, 7), (8, 7), DARK, 1)
    c.line((6, 9), (8, 9), DARK, 1)
    c.rect(9, 5.5, 14, 10.5, GRAY)
    c.line((14, 8), (15.5, 8), DARK, 1.5)
    c.line((0, 8), (1, 8), DARK, 1.5)
    return c


def signal():
    c = Canvas(16, 16)
    c.outline([(0.5, 11), (3, 11), (3, 4), (7, 4), (7, 11), (10, 11), (10, 4), (13, 4), (13, 11), (15.5, 11)],
              GREEN, 1.4, closed=False)
    return c


def drive_download():
    c = Canvas(16, 16)
    frame(c, 0.5, 9.5, 15.5, 15, (180, 180, 190), DARK)
    c.ellipse(12.5, 12.3, 1, 1, GREEN)
    c.polygon([(6, 0.5), (10, 0.5), (10, 4.5), (12.5, 4.5), (8, 9), (3.5, 4.5), (6, 4.5)], BLUE)
    return c


def application_terminal():
    c = Canvas(16, 16)
    frame(c, 0.5, 1.5, 15.5, 14.5, (30, 30, 30), DARK)
    c.rect(1, 2, 15, 4, LIGHT_BLUE)
    c.outline([(3, 7), (6, 9), (3, 11)], WHITE, 1.2, closed=False)
    c.line((7.5, 11.5), (12, 11.5), WHITE, 1.2)
    return c


def user_medium():
    c = Canvas(16, 16)
    c.ellipse(8, 5, 3.2, 3.5, (240, 200, 160))
    c.polygon([(2, 15.5), (3, 10.5), (6, 9), (10, 9), (13, 10.5), (14, 15.5)], BLUE)
    return c


def edit_mathematics(rgb):
    c = Canvas(16, 16)
    c.outline([(12.5, 2.5), (3.5, 2.5), (8, 8), (3.5, 13.5), (12.5, 13.5)], rgb, 1.8, closed=False)
    return c


def copy_icon():
    c = Canvas(16, 16)
    for d, fill in ((0, (230, 230, 230)), (4, PAPER)):
        sheet = [(1.5 + d, 0.5 + d), (9.5 + d, 0.5 + d), (11.5 + d, 2.5 + d), (11.5 + d, 11.5 + d), (1.5 + d, 11.5 + d)]
        c.polygon(sheet, fill)
        c.outline(sheet, GRAY)
    for y in (8, 10, 12):
        c.line((7, y), (13, y), (150, 150, 160))
    return c


def paint_tube():
    c = Canvas(16, 16)
    body = [(2, 11), (9, 4), (12, 7), (5, 14)]
    c.polygon(body, (200, 200, 210))
    c.outline(body, GRAY)
    c.polygon([(9, 4), (12, 7), (14, 5), (11, 2)], DARK)
    c.polygon([(2, 11), (5, 14), (3, 15.5), (0.5, 13)], RED)
    return c


def edit_font():
    c = Canvas(16, 16)
    c.outline([(2, 14.5), (7, 1.5), (12, 14.5)], DARK, 2, closed=False)
    c.line((4.2, 9.5), (9.8, 9.5), DARK, 1.6)
    c.rect(11, 11, 15.5, 15.5, RED)
    return c


def clock_face(c, r, ring_r, ring_w, hand_top):
    """A white clock face centred at (8, 8) with a blue rim and two hands."""
    c.ellipse(8, 8, r, r, WHITE)
    c.ring(8, 8, ring_r, ring_w, BLUE)
    c.line((8, 8), (8, hand_top), DARK, 1.2)
    c.line((8, 8), (11, 9.5), DARK, 1.2)


def clock_select():
    c = Canvas(16, 16)
    clock_face(c, 7, 6.5, 1.3, 3.5)
    return c


def memory_chip():
    c = Canvas(16, 16)
    c.rect(3, 2, 13, 14, (50, 50, 60))
    for y in (3.5, 6.5, 9.5, 12.5):
        c.line((0.5, y), (3, y), GRAY, 1.2)
        c.line((13, y), (15.5, y), GRAY, 1.2)
    c.ellipse(5, 4, 0.8, 0.8, (200, 200, 200))
    return c


def bug_blue():
    c = Canvas(16, 16)
    for y in (6, 9, 12):
        c.line((1.5, y - 1), (14.5, y + 1), DARK, 1)
        c.line((14.5, y - 1), (1.5, y + 1), DARK, 1)
    c.ellipse(8, 9.5, 4, 5.5, BLUE, shade=lambda x, y: 1.3 - 0.6 * y / 16)
    c.ellipse(8, 3.5, 2.5, 2, (30, 60, 130))
    c.line((8, 4.5), (8, 15), (20, 40, 100), 0.8)
    return c


def applications():
    c = Canvas(16, 16)
    for x, y, rgb in ((1, 1, BLUE), (9, 1, GREEN), (1, 9, ORANGE), (9, 9, RED)):
        frame(c, x + 0.5, y + 0.5, x + 6.5, y + 6.5, rgb, tuple(v // 2 for v in rgb))
    return c


def go_to():
    """An arrow ending at a bar: jump to a place."""
    c = Canvas(16, 16)
    c.line((13.5, 2), (13.5, 14), DARK, 1.6)
    pts = [(1.5, 6.5), (6.5, 6.5), (6.5, 3.5), (11.5, 8), (6.5, 12.5), (6.5, 9.5), (1.5, 9.5)]
    c.polygon(pts, GREEN, shade=lambda x, y: 1.25 - 0.5 * y / 16)
    c.outline(pts, tuple(v // 2 for v in GREEN), 1.0)
    return c


def arrow_cursor():
    """The run arrow beside a text cursor: run to the cursor."""
    c = Canvas(16, 16)
    pts = [(1.5, 3), (9.5, 8), (1.5, 13)]
    c.polygon(pts, GREEN, shade=lambda x, y: 1.25 - 0.5 * y / 16)
    c.outline(pts, tuple(v // 2 for v in GREEN), 1.0)
    c.line((13, 2.5), (13, 13.5), DARK, 1.4)
    c.line((11, 2), (15, 2), DARK, 1.2)
    c.line((11, 14), (15, 14), DARK, 1.2)
    return c


def script_with(extra):
    """A rolled sheet of script lines with a mark at its lower right."""
    c = Canvas(16, 16)
    sheet = (250, 240, 205)
    c.rect(3, 2, 13, 14, sheet)
    c.outline([(3, 2), (13, 2), (13, 14), (3, 14)], BROWN, 1.0)
    c.ellipse(3, 2.5, 1.6, 1.6, sheet)
    c.ring(3, 2.5, 1.6, 1.0, BROWN)
    for y in (5, 7.5, 10):
        c.line((5, y), (11, y), GRAY, 1.0)
    extra(c)
    return c


def goto(declaration):
    c, k = document(16)
    document_lines(c, k, rows=(3.5, 6))
    pts = [(2, 9.5), (8, 9.5), (8, 7), (13, 11), (8, 15), (8, 12.5), (2, 12.5)]
    c.polygon(pts, PURPLE if declaration else GREEN)
    return c


def document_block():
    return doc_with(lambda c: (c.rect(4, 6, 12, 9, LIGHT_BLUE), c.rect(4, 10.5, 12, 13.5, LIGHT_BLUE)), lines=False)


def document_binary():
    def bits(c):
        for row, y in enumerate((5, 8, 11)):
            for i in range(4):
                x = 4.5 + i * 2
                if (row + i) % 2:
                    c.rect(x, y, x + 1, y + 2, DARK)
                else:
                    c.ring(x + 0.5, y + 1, 0.7, 0.6, DARK)
    return doc_with(bits, lines=False)


def document_regions():
    return doc_with(lambda c: (c.rect(4, 4, 12, 7, GREEN), c.rect(4, 7.5, 12, 10, ORANGE),
                               c.rect(4, 10.5, 12, 14, BLUE)), lines=False)


def show_pointer(target):
    c = Canvas(16, 16)
    c.ellipse(3.5, 12.5, 2.5, 2.5, ORANGE)
    c.line((3.5, 12.5), (10, 6), DARK, 1.2)
    c.polygon([(11.5, 4.5), (8, 5.5), (10.5, 8)], DARK)
    target(c)
    return c


def t_src(c):
    frame(c, 10, 0.5, 15.5, 7.5, PAPER, GRAY)
    c.line((11, 3), (14.5, 3), BLUE, 0.8)
    c.line((11, 5), (14.5, 5), BLUE, 0.8)


def t_data(c):
    for x in (9.5, 12.5):
        for y in (0.5, 3.5):
            c.rect(x, y, x + 2.5, y + 2.5, BLUE)


def t_dasm(c):
    frame(c, 10, 0.5, 15.5, 7.5, PAPER, GRAY)
    for y in (2.5, 4, 5.5):
        c.line((11, y), (14.5, y), DARK, 0.7)


def document_node():
    return doc_with(lambda c: g_nodes(c), lines=False)


def edit_rule():
    c = Canvas(16, 16)
    c.polygon([(0.5, 11), (11, 0.5), (15.5, 5), (5, 15.5)], YELLOW)
    c.outline([(0.5, 11), (11, 0.5), (15.5, 5), (5, 15.5)], (150, 110, 0))
    for i in range(1, 7):
        x, y = 2 + i * 1.45, 9.5 - i * 1.45
        c.line((x, y), (x + 1.2, y + 1.2), DARK, 0.7)
    return c


def control(rgb, cursor=False):
    c = Canvas(16, 16)
    pts = [(3.5, 1.5), (13.5, 8), (3.5, 14.5)]
    c.polygon(pts, rgb, shade=lambda x, y: 1.25 - 0.5 * y / 16)
    c.outline(pts, tuple(v // 2 for v in rgb), 1.0)
    if cursor:
        c.line((11.5, 10), (11.5, 15.5), DARK, 1.4)
        c.line((14.5, 10), (14.5, 15.5), DARK, 1.4)
    return c


def control_pause():
    c = Canvas(16, 16)
    for x in (3, 9.5):
        frame(c, x, 2, x + 3.5, 14, BLUE, (20, 50, 110))
    return c


def control_power_green():
    c = Canvas(16, 16)
    c.fill(lambda x, y: abs(math.hypot(x - 8, y - 8.5) - 5.5) <= 1.0 and
           not (abs(x - 8) < 2.5 and y < 8), GREEN)
    c.line((8, 1.5), (8, 8), GREEN, 2.0)
    return c


def step_arrow(kind):
    c = Canvas(16, 16)
    for y in (6, 9.5, 13):
        c.line((1.5, y), (5.5, y), GRAY, 1.2)
    if kind == "over":
        c.fill(lambda x, y: abs(math.hypot(x - 8, y - 10) - 5) <= 0.9 and y < 10, BLUE)
        c.polygon([(10.5, 9), (15, 9), (13, 13)], BLUE)
    elif kind == "into":
        c.line((9, 1.5), (9, 9), BLUE, 1.8)
        c.polygon([(6, 8.5), (12, 8.5), (9, 13)], BLUE)
    else:
        c.line((9, 14), (9, 6), BLUE, 1.8)
        c.polygon([(6, 6.5), (12, 6.5), (9, 2)], BLUE)
    return c


def compile_icon():
    c = Canvas(16, 16)
    frame(c, 1.5, 1.5, 10.5, 12.5, PAPER, GRAY)
    for y in (4, 6.5, 9):
        c.line((3, y), (9, y), BLUE, 1)
    c.polygon([(9, 9), (15.5, 12.5), (9, 16)], GREEN)
    return c


def set_next_statement():
    c = Canvas(16, 16)
    for y in (3, 8, 13):
        c.line((7, y), (15, y), GRAY, 1.2)
    c.outline([(2, 3), (4.5, 3), (4.5, 11), (7, 11)], YELLOW, 1.6, closed=False)
    c.polygon([(6, 8.5), (10, 11), (6, 13.5)], YELLOW)
    return c


def arrow_stop(deg):
    c = Canvas(16, 16)
    bar = 13 if deg == 0 else 3
    c.rect(bar - 1, 2, bar + 1, 14, RED)
    if deg == 0:
        pts = [(1, 6.5), (6, 6.5), (6, 3.5), (10.5, 8), (6, 12.5), (6, 9.5), (1, 9.5)]
    else:
        pts = [(15, 6.5), (10, 6.5), (10, 3.5), (5.5, 8), (10, 12.5), (10, 9.5), (15, 9.5)]
    c.polygon(pts, BLUE)
    return c


def reset_icon(program=False):
    c = Canvas(16, 16)
    c.fill(lambda x, y: abs(math.hypot(x - 8, y - 8.5) - 5) <= 1.1 and not (x < 8 and y < 8.5), BLUE)
    c.polygon([(8, 1.5), (3.5, 3.5), (8, 6.5)], BLUE)
    if program:
        c.polygon([(6.5, 6), (11, 8.5), (6.5, 11)], GREEN)
    return c


def bp_mark(c, cx, cy, r, rgb, hollow=False):
    if hollow:
        c.ring(cx, cy, r - 0.6, 1.3, rgb)
    else:
        c.ellipse(cx, cy, r, r, rgb, shade=lambda x, y: 1.25 - 0.5 * (y - cy + r) / (2 * r))
        c.ring(cx, cy, r - 0.4, 0.8, tuple(v * 2 // 3 for v in rgb))


def breakpoint_with(extra, rgb=RED, hollow=False, r=6):
    c = Canvas(16, 16)
    bp_mark(c, 7, 7, r, rgb, hollow)
    extra(c)
    return c


def triple(size, rgb, hollow):
    c = Canvas(size, size)
    for cx, cy in ((5, 5), (13, 5), (9, 12.5)):
        bp_mark(c, cx, cy, 4.2, rgb, hollow)
    return c


def watch_mark(c, rgb=(230, 120, 30)):
    pts = [(1, 3), (13, 3), (13, 11), (1, 11)]
    c.polygon(pts, rgb)
    c.outline(pts, tuple(v * 2 // 3 for v in rgb))
    c.line((3, 7), (11, 7), WHITE, 1.2)


def watchpoint_with(extra):
    c = Canvas(16, 16)
    watch_mark(c)
    extra(c)
    return c


def tp_mark(c, rgb=BLUE, size=14):
    m = size / 2
    pts = [(m, 0.5), (size - 0.5, m), (m, size - 0.5), (0.5, m)]
    c.polygon(pts, rgb, shade=lambda x, y: 1.25 - 0.5 * y / size)
    c.outline(pts, tuple(v * 2 // 3 for v in rgb), 1.0)


def tracepoint_with(extra):
    c = Canvas(16, 16)
    tp_mark(c)
    extra(c)
    return c


def address_book():
    c = Canvas(16, 16)
    frame(c, 2.5, 0.5, 14.5, 15.5, (200, 80, 60), (120, 40, 30))
    c.rect(5, 3, 12, 13, PAPER)
    for y in (5, 7.5, 10):
        c.line((6, y), (11, y), GRAY, 0.8)
    for y in (3, 7, 11):
        c.rect(1, y, 3.5, y + 1.5, DARK)
    return c


def quill_help():
    c = Canvas(16, 16)
    c.polygon([(2, 14.5), (12, 1), (15, 3), (4, 15)], (235, 235, 235))
    c.outline([(2, 14.5), (12, 1), (15, 3), (4, 15)], GRAY)
    c.ellipse(4.5, 5, 3.5, 3.5, BLUE)
    c.fill(lambda x, y: abs(math.hypot(x - 4.5, y - 4.2) - 1.5) <= 0.6 and not (x < 4.5 and y > 4.2), WHITE)
    c.ellipse(4.5, 7.3, 0.6, 0.6, WHITE)
    return c


def eye_with(extra):
    c = Canvas(16, 16)
    eye(c)
    extra(c)
    return c


def menu_indicator_big(rgb):
    c = Canvas(13, 13)
    c.polygon([(3, 5), (10, 5), (6.5, 9)], rgb)
    return c


MAIN_WINDOW_ICONS = {
    "magnifier-32.png": lambda: magnifier_big(32),
    "magnifier-medium-left.png": lambda: magnifier_big(16),
    "menu-indicator.png": lambda: menu_indicator_big(DARK),
    "menu-indicator-green.png": lambda: menu_indicator_big(GREEN),
    "door-open-out.png": door_open_out,
    "folder-open-document-text.png": folder_open_document,
    "folder-horizontal-open.png": lambda: folder_plain(True),
    "folder-search.png": folder_search,
    "disk-black.png": disk_black,
    "disks-black.png": disks_black,
    "documents-stack-new.png": documents_stack_new,
    "wand.png": wand,
    "cross-small.png": cross_small,
    "document-reload.png": lambda: doc_with(reload_mark, lines=False),
    "document--pencil.png": lambda: doc_with(lambda c: pencil(c, (6, 15.5), (15, 6.5))),
    "document-search-result.png": lambda: doc_with(lambda c: magnifier(c, 9, 9, 3.2)),
    "document-block.png": document_block,
    "document-binary.png": document_binary,
    "document-regions.png": document_regions,
    "document-node.png": document_node,
    "goto-definition.png": lambda: goto(False),
    "goto-declaration.png": lambda: goto(True),
    "plug-connect.png": plug_connect,
    "signal.png": signal,
    "drive-download.png": drive_download,
    "application-terminal.png": application_terminal,
    "user-medium.png": user_medium,
    "edit-mathematics.png": lambda: edit_mathematics(DARK),
    "edit-mathematics-white.png": lambda: edit_mathematics(WHITE),
    "Copy.png": copy_icon,
    "paint-tube.png": paint_tube,
    "edit-font.png": edit_font,
    "clock-select.png": clock_select,
    "memory.png": memory_chip,
    "bug_blue.png": bug_blue,
    "applications.png": applications,
    "show-pointer-src.png": lambda: show_pointer(t_src),
    "show-pointer-data.png": lambda: show_pointer(t_data),
    "show-pointer-dasm.png": lambda: show_pointer(t_dasm),
    "edit-rule.png": edit_rule,
    "control.png": lambda: control(BLUE),
    "control-green.png": lambda: control(GREEN),
    "control-cursor-green.png": lambda: control(GREEN, cursor=True),
    "control-pause.png": control_pause,
    "control-power-green.png": control_power_green,
    "arrow-step-over.png": lambda: step_arrow("over"),
    "arrow-step.png": lambda: step_arrow("into"),
    "arrow-step-out.png": lambda: step_arrow("out"),
    "compile.png": compile_icon,
    "set-next-statement.png": set_next_statement,
    "arrow-stop-0.png": lambda: arrow_stop(0),
    "arrow-stop-180.png": lambda: arrow_stop(180),
    "reset.png": lambda: reset_icon(False),
    "reset-program.png": lambda: reset_icon(True),
    "breakpoint-add.png": lambda: breakpoint_with(lambda c: badge_plus(c, 12, 12, GREEN)),
    "breakpoint-clear-16.png": lambda: breakpoint_with(lambda c: None, hollow=True, r=7),
    "breakpoint-18-Triple.png": lambda: triple(18, RED, False),
    "breakpoint-disabled-18-Triple.png": lambda: triple(18, GRAY, True),
    "breakpoint_clearbroom.png": lambda: breakpoint_with(small_broom),
    "breakpoint-edit.png": lambda: breakpoint_with(lambda c: pencil(c, (7, 15.5), (15.5, 7))),
    "watchpoint-add.png": lambda: watchpoint_with(lambda c: badge_plus(c, 12, 12, GREEN)),
    "watchpoint_clearbroom.png": lambda: watchpoint_with(small_broom),
    "wp-edit.png": lambda: watchpoint_with(lambda c: pencil(c, (7, 15.5), (15.5, 7))),
    "tracepoint-16.png": lambda: tracepoint_with(lambda c: None),
    "tracepoint-16-plus.png": lambda: tracepoint_with(lambda c: badge_plus(c, 12, 12, GREEN)),
    "tracepoint_clearbroom.png": lambda: tracepoint_with(small_broom),
    "address-book-open.png": address_book,
    "quill-help.png": quill_help,
    "eye--plus.png": lambda: eye_with(lambda c: badge_plus(c, 12, 12, GREEN)),
    "eye--minus.png": lambda: eye_with(lambda c: badge_minus(c, 12, 12, RED)),
    "eye-lightning.png": lambda: eye_with(lambda c: lightning(c, 1, -1)),
    "toggle-small-expand-all.png": lambda: toggle_all(True),
    "toggle-small-all.png": lambda: toggle_all(False),
    "toggle.png": lambda: toggle_one(False),
    "toggle-expand.png": lambda: toggle_one(True),
    "breakpoint-small.png": lambda: dot(9, RED),
    "breakpoint-small-disabled.png": lambda: dot(9, GRAY, hollow=True),
    "breakpoint-small-clear.png": lambda: dot(9, RED, hollow=True),
    "watchpoint-small.png": lambda: small_watch(9),
    "tracepoint-12-start.png": lambda: tracepoint_op(12, True),
    "tracepoint-12-stop.png": lambda: tracepoint_op(12, False),
    "paint-tube-13.png": lambda: paint_tube_small(13),
    "reset-11.png": lambda: reset_small(11),
    "pencil.png": pencil_only,
    "font-minus.png": lambda: font_size(False),
    "font-plus.png": lambda: font_size(True),
    "font-reset.png": font_reset,
    "document-search-text.png": lambda: doc_search(mark_lines),
    "document-search-func.png": lambda: doc_search(mark_func),
    "document-search-symbol.png": lambda: doc_search(mark_symbol),
    "document-search-file.png": lambda: doc_search(mark_file),
    "arrow-left.png": lambda: arrow(16, BLUE, left=True),
    "arrow-right.png": lambda: arrow(16, BLUE),
    "match-case.png": match_case,
    "match-word.png": match_word,
    "match-wildcards.png": lambda: match_wildcards(19),
    "match-regexp.png": lambda: match_regexp(19),
    "match-inline-disassembly.png": match_inline_disassembly,
    "go-back.png": lambda: arrow(16, GREEN, left=True),
    "go-to.png": go_to,
    "arrow-cursor.png": arrow_cursor,
    "script--plus.png": lambda: script_with(lambda c: badge_plus(c, 12, 12, GREEN)),
    "script--pencil.png": lambda: script_with(lambda c: pencil(c, (7, 15.5), (15.5, 7))),
    "script--reload.png": lambda: script_with(reload_mark),
    "rows.png": rows_icon,
    "double-arrow-up.png": lambda: double_arrow(True, False),
    "double-arrow-down.png": lambda: double_arrow(False, False),
    "double-arrow-up-slash.png": lambda: double_arrow(True, True),
    "double-arrow-down-slash.png": lambda: double_arrow(False, True),
    "function.png": function_icon,
    "function-single.png": lambda: function_single(PURPLE),
    "function-single-bright.png": lambda: function_single((225, 190, 255)),
    "exclamation-small.png": lambda: round_sign(12, ORANGE, exclamation_glyph),
}
for _name, _glyph in WINDOW_GLYPHS.items():
    MAIN_WINDOW_ICONS[_name] = (lambda g: lambda: window_icon(g))(_glyph)
ICONS.update(MAIN_WINDOW_ICONS)


def control_small(rgb):
    """A small triangle pointing right: the row in which a new entry is typed."""
    c = Canvas(16, 16)
    pts = [(5.5, 4.5), (11.5, 8), (5.5, 11.5)]
    c.polygon(pts, rgb, shade=lambda x, y: 1.2 - 0.4 * y / 16)
    c.outline(pts, tuple(v // 2 for v in rgb), 1.0)
    return c


ICONS["control-000-small.png"] = lambda: control_small(GRAY)
ICONS["control-000-small-bright.png"] = lambda: control_small((215, 215, 215))


def breakpoint_arrow(rgb):
    """The frame arrow over a breakpoint mark: a selected call frame whose function has one."""
    c = Canvas(16, 16)
    bp_mark(c, 8, 8, 7, RED)
    pts = [(1, 5.5), (8, 5.5), (8, 2), (15, 8), (8, 14), (8, 10.5), (1, 10.5)]
    c.polygon(pts, rgb, shade=lambda x, y: 1.25 - 0.5 * y / 16)
    c.outline(pts, tuple(v // 2 for v in rgb), 1.0)
    return c


ICONS["breakpoint-arrow-green.png"] = lambda: breakpoint_arrow(GREEN)
ICONS["breakpoint-arrow-yellow.png"] = lambda: breakpoint_arrow(YELLOW)


def funnel_with(extra):
    """The filter funnel, shifted up and left, with a badge at its lower right."""
    c = Canvas(16, 16)
    pts = [(0.5, 1.5), (12.5, 1.5), (8, 7), (8, 12.5), (5, 11), (5, 7)]
    c.polygon(pts, BLUE, shade=lambda x, y: 1.3 - 0.6 * y / 16)
    c.outline(pts, (20, 50, 110))
    extra(c)
    return c


def funnel_eye(c):
    c.fill(lambda x, y: ((x - 11) / 4.5) ** 2 + ((y - 12) / 3) ** 2 <= 1, WHITE)
    c.fill(lambda x, y: abs(((x - 11) / 4.5) ** 2 + ((y - 12) / 3) ** 2 - 1) <= 0.3, DARK)
    c.ellipse(11, 12, 1.6, 1.6, (0, 0, 0))


def broom_filter():
    """A broom sweeping over a small funnel: every filter removed."""
    c = Canvas(16, 16)
    pts = [(0.5, 1.5), (9.5, 1.5), (6, 5.5), (6, 9.5), (4, 8.5), (4, 5.5)]
    c.polygon(pts, BLUE, shade=lambda x, y: 1.3 - 0.6 * y / 16)
    c.outline(pts, (20, 50, 110))
    small_broom(c)
    return c


def edit_percent():
    """A percent sign: coverage shown as a share."""
    c = Canvas(16, 16)
    c.ring(4.5, 4.5, 2.3, 1.4, DARK)
    c.ring(11.5, 11.5, 2.3, 1.4, DARK)
    c.line((13, 2.5), (3, 13.5), BLUE, 1.6)
    return c


def application_clock():
    """A window with a clock: the time spent in each part of the program."""
    c = Canvas(16, 16)
    frame(c, 0.5, 0.5, 13.5, 11.5, WHITE, DARK)
    c.rect(1, 1, 13, 3, LIGHT_BLUE)
    c.ellipse(11, 11, 4.5, 4.5, WHITE)
    c.ring(11, 11, 4.2, 1.1, BLUE)
    c.line((11, 11), (11, 8.2), DARK, 1.0)
    c.line((11, 11), (13, 12), DARK, 1.0)
    return c


ICONS["funnel--plus.png"] = lambda: funnel_with(lambda c: badge_plus(c, 12, 12, GREEN))
ICONS["funnel--minus.png"] = lambda: funnel_with(lambda c: badge_minus(c, 12, 12, RED))
ICONS["funnel--eye.png"] = lambda: funnel_with(funnel_eye)
ICONS["broom-filter.png"] = broom_filter
ICONS["edit-percent.png"] = edit_percent
ICONS["application-clock.png"] = application_clock

# The breakpoint window's own marks: its window icon and the actions' plain marks.
ICONS["breakpoint_win.png"] = ICONS["window-breakpoints.png"]
ICONS["breakpoint-16.png"] = lambda: breakpoint_with(lambda c: None)
ICONS["breakpoint-clear.png"] = lambda: breakpoint_with(lambda c: None, rgb=GRAY, hollow=True)
ICONS["breakpoint-16-plus-saturate.png"] = lambda: breakpoint_with(
    lambda c: badge_plus(c, 12, 12, GREEN))
ICONS["watchpoint-16.png"] = lambda: watchpoint_with(lambda c: None)
ICONS["watchpoint-disabled-16.png"] = lambda: watchpoint_with(lambda c: watch_mark(c, GRAY))
ICONS["tracepoint-16-start.png"] = lambda: tracepoint_op(16, True)
ICONS["tracepoint-16-stop.png"] = lambda: tracepoint_op(16, False)


def table_grid(c, x0=0.5, y0=1.5, x1=13.5, y1=12.5):
    """A small table: a header row and three rows of two cells."""
    frame(c, x0, y0, x1, y1, WHITE, DARK)
    c.rect(int(x0 + 0.5), int(y0 + 0.5), int(x1), int(y0 + 3), LIGHT_BLUE)
    for k in (1, 2, 3):
        y = y0 + 2.75 * k + 0.25
        c.line((x0 + 0.5, y), (x1 - 0.5, y), (150, 150, 160))
    c.line(((x0 + x1) / 2, y0 + 0.5), ((x0 + x1) / 2, y1 - 0.5), (150, 150, 160))


def table_with(badge):
    """The table with a badge at its lower right: a row added or removed."""
    c = Canvas(16, 16)
    table_grid(c)
    badge(c)
    return c


def folder_open_table():
    """A folder holding a table: a table read from a file."""
    c = Canvas(16, 16)
    folder(c, open_=False)
    table_grid(c, 4.5, 1.5, 13.5, 9.5)
    front = [(2.5, 8.5), (15.5, 8.5), (13.5, 14.5), (0.5, 14.5)]
    c.polygon(front, FOLDER)
    c.outline(front, (150, 110, 30))
    return c


ICONS["table-insert-row.png"] = lambda: table_with(lambda c: badge_plus(c, 12, 12, GREEN))
ICONS["table-delete-row.png"] = lambda: table_with(lambda c: badge_minus(c, 12, 12, RED))
ICONS["folder-open-table.png"] = folder_open_table


def cross_script():
    """A sheet of script with a red cross over its lower right corner."""
    c, k = document(16)
    document_lines(c, k, rows=(6, 8.5))
    c.line((8.5, 9.5), (14.5, 15.5), RED, 2.0)
    c.line((14.5, 9.5), (8.5, 15.5), RED, 2.0)
    return c


def signal_add():
    """A square wave with a green plus badge."""
    c = Canvas(16, 16)
    c.outline([(1, 11), (4, 11), (4, 4), (8, 4), (8, 11), (11, 11), (11, 6)], BLUE, 1.4,
              closed=False)
    badge_plus(c, 12, 12, GREEN)
    return c


def symbol_plus():
    """A symbol's blue box with a green plus badge."""
    c = Canvas(16, 16)
    c.rect(1.5, 2.5, 10.5, 11.5, BLUE)
    c.outline([(1.5, 2.5), (10.5, 2.5), (10.5, 11.5), (1.5, 11.5)], DARK, 1.0)
    badge_plus(c, 12, 12, GREEN)
    return c


ICONS["cross-script.png"] = cross_script
ICONS["signal-add.png"] = signal_add
ICONS["symbol-plus.png"] = symbol_plus


# The timeline window's tool bar and menu marks.
def sign_white(plus):
    """A white plus or minus with a dark edge, readable on light and dark tool bars."""
    c = Canvas(16, 16)
    bars = [[(2, 6.5), (14, 6.5), (14, 9.5), (2, 9.5)]]
    if plus:
        bars.append([(6.5, 2), (9.5, 2), (9.5, 14), (6.5, 14)])
    for b in bars:
        c.outline(b, DARK, 1.6)
    for b in bars:
        c.polygon(b, WHITE)
    return c


def clock_frame():
    """A clock face inside a square frame: go to a time."""
    c = Canvas(16, 16)
    frame(c, 0.5, 0.5, 15.5, 15.5, PAPER, DARK)
    clock_face(c, 5.5, 5.5, 1.2, 4)
    return c


def paint_brush():
    """A brush: a wooden handle, a metal ferrule and a blue tip."""
    c = Canvas(16, 16)
    c.line((14.5, 1.5), (8.5, 7.5), (170, 110, 50), 2.4)
    ferrule = [(8.5, 5.5), (10.5, 7.5), (8, 10), (6, 8)]
    c.polygon(ferrule, (170, 170, 180))
    tip = [(6, 8), (8, 10), (5, 13.5), (1.5, 14.5), (2.5, 11)]
    c.polygon(tip, BLUE)
    c.outline(tip, DARK, 0.8)
    return c


def colors_reset():
    """Three colour dots under a circular arrow: back to the default colours."""
    c = Canvas(16, 16)
    for (x, rgb) in ((3.5, RED), (8, GREEN), (12.5, BLUE)):
        c.ellipse(x, 12, 2.5, 2.5, rgb)
    c.fill(lambda x, y: abs(math.hypot(x - 8, y - 7) - 4.5) <= 0.8 and y < 7.5, DARK)
    c.polygon([(1.5, 5.5), (5.5, 5.5), (3.5, 9)], DARK)
    return c


def arrow_small(left):
    """A small arrow centred on a 16 x 16 canvas."""
    c = Canvas(16, 16)
    pts = [(3, 6.5), (8, 6.5), (8, 4), (13, 8), (8, 12), (8, 9.5), (3, 9.5)]
    if left:
        pts = [(16 - x, y) for x, y in pts]
    c.polygon(pts, GREEN, shade=lambda x, y: 1.25 - 0.5 * y / 16)
    c.outline(pts, tuple(v // 2 for v in GREEN), 1.0)
    return c


ICONS["minus-white.png"] = lambda: sign_white(False)
ICONS["plus-white.png"] = lambda: sign_white(True)
ICONS["clock-frame.png"] = clock_frame
ICONS["paint-brush.png"] = paint_brush
ICONS["colors-reset.png"] = colors_reset
ICONS["arrow-left-small.png"] = lambda: arrow_small(True)
ICONS["arrow-right-small.png"] = lambda: arrow_small(False)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "Icons")
    os.makedirs(out, exist_ok=True)
    for name, draw in sorted(ICONS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
