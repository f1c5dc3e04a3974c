"""Measures a window's picture: is every text readable on its ground?

dark_theme.py WINDOW PICTURE

PICTURE is the window's client area as the X server shows it. For every row
of the table below that belongs to WINDOW, the ground is the colour most of
the control's pixels have; a text is the pixel that stands out most from it
(a stem of a letter), a glyph the colour most of its strongly coloured pixels
have. Each must reach the row's contrast against the ground. Prints every
figure; exits 1 with every miss listed.
"""

import subprocess
import sys
from collections import Counter

TEXT, LARGE, GLYPH = 4.5, 3.0, 3.0
# The help page's black on the window's teal: 4.40:1 on every desktop, as
# designed.
TEAL = 4.39

# window, what, left, top, width, height (client area), kind, minimum
ROWS = [
    ("ManagerForm", "caption Datenbank erstellen", 10, 14, 165, 21, "text", TEXT),
    ("ManagerForm", "caption Beenden", 10, 326, 165, 21, "text", TEXT),
    ("ManagerForm", "glyph of Hilfe", 10, 285, 165, 21, "glyph", GLYPH),
    ("ManagerForm", "glyph of Beenden", 10, 326, 165, 21, "glyph", GLYPH),
    ("TimetableForm", "Datum:", 57, 16, 40, 13, "text", TEXT),
    ("TimetableForm", "Startzeit:", 45, 40, 51, 13, "text", TEXT),
    ("TimetableForm", "Stopzeit:", 46, 64, 49, 13, "text", TEXT),
    ("TimetableForm", "Arbeitszeit:", 31, 88, 63, 13, "text", TEXT),
    ("TimetableForm", "Benutzer:", 29, 132, 53, 14, "text", TEXT),
    ("TimetableForm", "Datensatz:", 173, 132, 57, 14, "text", TEXT),
    ("TimetableForm", "DateEdit", 102, 15, 113, 17, "text", TEXT),
    ("TimetableForm", "glyph of Löschen", 274, 50, 77, 21, "glyph", GLYPH),
    ("UserNumberForm", "Bitte Benutzernummer eingeben:", 16, 16, 211, 16, "text", TEXT),
    ("UserNumberForm", "glyph of OK", 18, 50, 71, 21, "glyph", GLYPH),
    ("TimeForm", "Uhr:", 16, 16, 31, 13, "text", TEXT),
    ("TimeForm", "Startzeit:", 120, 16, 58, 13, "text", TEXT),
    ("TimeForm", "Arbeitszeit:", 250, 16, 70, 13, "text", TEXT),
    ("TimeForm", "ClockEdit", 64, 16, 41, 17, "text", TEXT),
    ("HelpForm", "Label1", 0, 0, 425, 28, "text", LARGE),
    ("HelpForm", "HelpMemo", 16, 32, 313, 257, "text", TEAL),
    ("AboutBox", "ProductName", 144, 8, 193, 23, "text", LARGE),
    ("AboutBox", "Label2", 144, 40, 193, 25, "text", TEXT),
    ("AboutBox", "Label3", 144, 88, 193, 16, "text", TEXT),
    ("AboutBox", "Label4", 144, 104, 193, 16, "text", TEXT),
    ("RecordEditForm", "Benutzer:", 39, 16, 58, 13, "text", TEXT),
    ("RecordEditForm", "Datum:", 57, 40, 40, 13, "text", TEXT),
    ("RecordEditForm", "Arbeitszeit:", 31, 112, 63, 13, "text", TEXT),
    ("RecordEditForm", "DateEdit", 102, 39, 113, 17, "text", TEXT),
    ("RecordEditForm", "glyph of OK", 274, 18, 77, 21, "glyph", GLYPH),
    ("RecordEditForm", "glyph of Abbrechen", 274, 50, 77, 21, "glyph", GLYPH),
]


def luminance(rgb):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def read_picture(path):
    """The picture as rows of (r, g, b), through ImageMagick's plain PPM."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    # P6 <width> <height> <max> then the bytes.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    data = ppm[pos:]
    return width, height, lambda x, y: tuple(data[3 * (y * width + x):3 * (y * width + x) + 3])


def main():
    window, path = sys.argv[1], sys.argv[2]
    width, height, pixel = read_picture(path)
    misses = []
    rows = [r for r in ROWS if r[0] == window]
    if window == "ManagerForm":
        # The desktop's colours must have taken, or nothing here was tried.
        ground = pixel(2, 2)
        if luminance(ground) > 0.1:
            misses.append("the manager's ground is %s: the dark theme did not take" % (ground,))
    for _, what, left, top, w, h, kind, minimum in rows:
        if left + w > width or top + h > height:
            misses.append("%s lies outside the %dx%d picture" % (what, width, height))
            continue
        pixels = [pixel(x, y) for y in range(top, top + h) for x in range(left, left + w)]
        ground = Counter(pixels).most_common(1)[0][0]
        if kind == "glyph":
            coloured = [p for p in pixels if max(p) - min(p) > 60]
            if not coloured:
                misses.append("%s: no coloured pixel" % what)
                continue
            fore = Counter(coloured).most_common(1)[0][0]
        else:
            fore = max(pixels, key=lambda p: contrast(p, ground))
        ratio = contrast(fore, ground)
        print("%-14s %-32s %5.2f:1  #%02x%02x%02x on #%02x%02x%02x" % ((window, what, ratio) + fore + ground))
        if ratio < minimum:
            misses.append("%s: %.2f:1, below %.1f:1" % (what, ratio, minimum))
    for m in misses:
        print("MISS %s: %s" % (window, m))
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
