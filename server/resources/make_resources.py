#!/usr/bin/env python3
"""Writes the module's placeholder pictures and blank page:
applet_bg.gif and acx_bg.gif (GIF87a, 100 x 100) and clear.htm."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 100


def gif87a(width, height, palette, pixel):
    """A GIF87a with a four-colour global table; pixel(x, y) gives each colour index.
    The LZW stream restarts every two codes, so every code stays 3 bits wide."""
    codes, clear, end = [], 4, 5
    count = 0
    for y in range(height):
        for x in range(width):
            if count % 2 == 0:
                codes.append(clear)
            codes.append(pixel(x, y))
            count += 1
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks.append(len(part))
        blocks.extend(part)
    blocks.append(0)
    screen = struct.pack("<HHBBB", width, height, 0x81, 0, 0)  # global table of 4 colours
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF87a" + screen + bytes(palette) + image + bytes([2]) + bytes(blocks) + b";"


def applet(x, y):
    """A framed tile with a steaming cup: the mark of an applet that did not run."""
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return 1
    if 30 <= x <= 62 and 50 <= y <= 78 and (x in (30, 62) or y == 78):
        return 2  # the cup
    if 63 <= x <= 72 and y in (56, 70) or x == 72 and 56 <= y <= 70:
        return 2  # its handle
    if 36 <= x <= 58 and 20 <= y <= 44 and (x - 36) % 10 == 0 and (y // 4) % 2 == 0:
        return 3  # steam
    return 0


def activex(x, y):
    """A framed tile with a grid of squares: the mark of an object that did not run."""
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return 1
    if 20 <= x < 80 and 20 <= y < 80:
        if (x - 20) % 20 in (0, 19) or (y - 20) % 20 in (0, 19):
            return 2
        if ((x - 20) // 20 + (y - 20) // 20) % 2 == 0:
            return 3
    return 0


def main():
    light, grey = [0xF4, 0xF1, 0xE8], [0x80, 0x80, 0x80]
    pictures = {
        "applet_bg.gif": (light + grey + [0x8B, 0x45, 0x13] + [0xC8, 0xC8, 0xC8], applet),
        "acx_bg.gif": (light + grey + [0x1E, 0x4B, 0x8F] + [0xA9, 0xC4, 0xEB], activex),
    }
    for name, (palette, pixel) in pictures.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(gif87a(SIZE, SIZE, palette, pixel))
    with open(os.path.join(HERE, "clear.htm"), "w", newline="\n") as f:
        f.write("<HTML>\n<BODY>\n</BODY>\n</HTML>\n")


if __name__ == "__main__":
    main()
