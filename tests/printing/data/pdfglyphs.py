#!/usr/bin/python3
"""Reads a PDF back for the sheet tests.

pdfglyphs.py chars FILE
    one line per drawn character: page codepoint origin-x origin-y dir-x dir-y r g b font
    (points from the page's top-left corner; codepoint 65533 for a glyph without a character)
pdfglyphs.py boxes FILE
    one line per drawn character of upright horizontal text: page codepoint size x0 y0 x1 y1 font
    (its box from the font's ascender to its descender, in points)
pdfglyphs.py pages FILE
    one line per page: page width height and the box of everything drawn as lines and shapes,
    strokes' width included (x0 y0 x1 y1), or "none" after the size
pdfglyphs.py fonts FILE
    one line per embedded font program: its length in bytes (decoded) and the font's name
pdfglyphs.py text FILE
    each page's text as MuPDF puts it together, the pages separated by a form feed
pdfglyphs.py search FILE WORD
    one line per page: how many times MuPDF's search finds the word there
pdfglyphs.py ink FILE PAGE X0 Y0 X1 Y1
    the centre of the black pixels (text, not the grid or the grey margin) inside the box, in points,
    or "none"
"""
import sys

import fitz


def chars(path):
    doc = fitz.open(path)
    for number, page in enumerate(doc):
        for span in page.get_texttrace():
            r, g, b = (round(c * 255) for c in span["color"][:3])
            dx, dy = span["dir"]
            for c in span["chars"]:
                x, y = c[2]
                print(number, c[0], round(x, 2), round(y, 2),
                      round(dx, 3), round(dy, 3), r, g, b, span["font"])


def boxes(path):
    # The box from the origin up by the font's ascender and down by its descender: MuPDF's own
    # box of a character lies mirrored about the baseline where the PDF's text space is flipped,
    # as Qt writes it. Upright horizontal text only: x runs along the advance.
    doc = fitz.open(path)
    for number, page in enumerate(doc):
        for span in page.get_texttrace():
            size = span["size"]
            for c in span["chars"]:
                x0, _, x1, _ = c[3]
                y = c[2][1]
                print(number, c[0], round(size, 2), round(x0, 2), round(y - span["ascender"] * size, 2),
                      round(x1, 2), round(y - span["descender"] * size, 2), span["font"])


def pages(path):
    doc = fitz.open(path)
    for number, page in enumerate(doc):
        box = None
        for d in page.get_drawings():
            half = (d.get("width") or 0) / 2
            r = fitz.Rect(d["rect"].x0 - half, d["rect"].y0 - half, d["rect"].x1 + half, d["rect"].y1 + half)
            box = r if box is None else box | r
        size = [number, round(page.rect.width, 2), round(page.rect.height, 2)]
        print(*size, *([round(v, 2) for v in box] if box else ["none"]))


def fonts(path):
    doc = fitz.open(path)
    for xref in range(1, doc.xref_length()):
        for key in ("FontFile", "FontFile2", "FontFile3"):
            kind, value = doc.xref_get_key(xref, key)
            if kind == "xref":
                name = doc.xref_get_key(xref, "FontName")[1].lstrip("/")
                print(len(doc.xref_stream(int(value.split()[0]))), name)


def text(path):
    doc = fitz.open(path)
    sys.stdout.write("\f".join(page.get_text() for page in doc))


def search(path, word):
    doc = fitz.open(path)
    for page in doc:
        print(len(page.search_for(word)))


def ink(path, page, x0, y0, x1, y1):
    doc = fitz.open(path)
    zoom = 8
    pix = doc[page].get_pixmap(matrix=fitz.Matrix(zoom, zoom), clip=fitz.Rect(x0, y0, x1, y1), alpha=False)
    sx = sy = n = 0
    for y in range(pix.height):
        for x in range(pix.width):
            r, g, b = pix.pixel(x, y)[:3]
            if max(r, g, b) < 60:
                sx += x
                sy += y
                n += 1
    if n == 0:
        print("none")
    else:
        print(round(x0 + sx / n / zoom, 2), round(y0 + sy / n / zoom, 2))


if __name__ == "__main__":
    if sys.argv[1] == "chars":
        chars(sys.argv[2])
    elif sys.argv[1] == "boxes":
        boxes(sys.argv[2])
    elif sys.argv[1] == "pages":
        pages(sys.argv[2])
    elif sys.argv[1] == "fonts":
        fonts(sys.argv[2])
    elif sys.argv[1] == "text":
        text(sys.argv[2])
    elif sys.argv[1] == "search":
        search(sys.argv[2], sys.argv[3])
    else:
        ink(sys.argv[2], int(sys.argv[3]), *map(float, sys.argv[4:8]))
