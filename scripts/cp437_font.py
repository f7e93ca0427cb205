#!/usr/bin/env python3
"""Builds the image library's 8x8 code page 437 font from Debian's console fonts.

usage: cp437_font.py OUTPUT FONT_DIR

Reads three 8x8 PSF fonts of console-setup-linux (public domain, see the README) and
writes 256 glyphs of eight rows each, bit 7 the leftmost pixel, as a C initializer list.
Each code point takes its glyph by Unicode from the first font that draws it as its own
glyph: a font that lends one glyph to several code points (single lines standing in for
double ones) only approximates them. Glyphs 0, 32 and 255 stay empty, and so does any
code point that no font draws; those are printed.
"""
import gzip
import struct
import sys
from pathlib import Path

# The glyph symbols of codes 1-31 and 127; the rest of the upper half is the cp437 codec's.
SYMBOLS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
           "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
HOUSE = "\u2302"
# Fonts name some symbols by a neighbouring code point of the same shape.
ALIASES = {"\u25ba": "\u25b6", "\u25c4": "\u25c0"}

# ASCII and the Latin letters (128-175) come from the font with the classic PC shapes; the
# symbols, shades, true double-line boxes, Greek and maths from the second; the third fills
# Latin gaps.
LETTERS = "Lat2-VGA8.psf.gz"
SYMBOL_FONT = "FullGreek-VGA8.psf.gz"
FILLER = "Uni2-VGA8.psf.gz"
LETTER_CODES = set(range(33, 127)) | set(range(128, 176))


def unicode_of(code):
    if code in (0, 32, 255):
        return None
    if code < 32:
        return SYMBOLS[code - 1]
    if code == 127:
        return HOUSE
    return bytes([code]).decode("cp437")


def read_psf(path):
    """(glyphs, {unicode character: glyph index}) of an 8x8 PSF1 or PSF2 font."""
    data = gzip.open(path).read()
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, header, glyph_bytes = 8, 4, height
        if not mode & 2:
            raise SystemExit(f"{path}: no Unicode table")
        pos = header + count * glyph_bytes
        for index in range(count):
            in_sequence = False
            while True:
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    table.setdefault(chr(value), index)
    else:
        magic, _, header, flags, count, glyph_bytes, height, width = struct.unpack_from("<8I", data)
        if magic != 0x864AB572 or not flags & 1:
            raise SystemExit(f"{path}: not a PSF2 font with a Unicode table")
        pos = header + count * glyph_bytes
        for index in range(count):
            in_sequence = False
            while True:
                lead = data[pos]
                if lead == 0xFF:
                    pos += 1
                    break
                if lead == 0xFE:
                    pos += 1
                    in_sequence = True
                    continue
                length = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
                character = data[pos:pos + length].decode("utf-8")
                pos += length
                if not in_sequence:
                    table.setdefault(character, index)
    if (width, height) != (8, 8) or glyph_bytes != 8:
        raise SystemExit(f"{path}: {width}x{height} glyphs, 8x8 needed")
    glyphs = [data[header + i * 8:header + i * 8 + 8] for i in range(count)]
    return glyphs, table


def own_glyphs(glyphs, table):
    """{code: rows} of the codes this font draws with a glyph of their own."""
    index = {}
    for code in range(256):
        character = unicode_of(code)
        if character is None:
            continue
        found = table.get(character, table.get(ALIASES.get(character, ""), None))
        if found is not None:
            index[code] = found
    users = {}
    for found in index.values():
        users[found] = users.get(found, 0) + 1
    return {code: glyphs[found] for code, found in index.items() if users[found] == 1}


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    output, font_dir = Path(sys.argv[1]), Path(sys.argv[2])
    fonts = {name: own_glyphs(*read_psf(font_dir / name)) for name in (LETTERS, SYMBOL_FONT, FILLER)}
    rows = [bytes(8)] * 256
    missing = []
    for code in range(256):
        if unicode_of(code) is None:
            continue
        order = (LETTERS, SYMBOL_FONT, FILLER) if code in LETTER_CODES else (SYMBOL_FONT, LETTERS, FILLER)
        glyph = next((fonts[name][code] for name in order if code in fonts[name]), None)
        if glyph is None:
            missing.append(code)
        else:
            rows[code] = glyph
    if missing:
        print("cp437_font: no glyph for " + ", ".join(f"{c} ({unicode_of(c)})" for c in missing) +
              "; left empty")
    lines = [f"// Generated by scripts/cp437_font.py from {font_dir}; do not edit."]
    for code, glyph in enumerate(rows):
        lines.append(", ".join(f"0x{b:02X}" for b in glyph) + f",  // {code}")
    output.parent.mkdir(parents=True, exist_ok=True)
    text = "\n".join(lines) + "\n"
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main()
