#!/usr/bin/env python3
"""Writes the module's placeholder pictures, flash image and blank page:
applet_bg.gif and acx_bg.gif (GIF87a, 100 x 100), flash.gif (GIF89a, 100 x 100, four frames of
0.1 s played four times) and clear.htm."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 100


def image_data(width, height, pixel):
    """LZW data sub-blocks of one image with 2-bit colour indexes. The stream restarts every two
    codes, so every code stays 3 bits wide."""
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
    blocks = bytearray([2])  # minimum code size
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks.append(len(part))
        blocks.extend(part)
    blocks.append(0)
    return bytes(blocks)


def image_descriptor(width, height):
    return b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)


def gif87a(width, height, palette, pixel):
    """A GIF87a with a four-colour global table; pixel(x, y) gives each colour index."""
    screen = struct.pack("<HHBBB", width, height, 0x81, 0, 0)  # global table of 4 colours
    return (b"GIF87a" + screen + bytes(palette) + image_descriptor(width, height) +
            image_data(width, height, pixel) + b";")


def gif89a(width, height, palette, frames, delay, loops):
    """An animated GIF89a: one image per pixel function, each shown for delay hundredths of a
    second, the whole played loops times (application extension loop count)."""
    screen = struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    out = bytearray(b"GIF89a" + screen + bytes(palette))
    out += b"\x21\xff\x0bNETSCAPE2.0" + struct.pack("<BBHB", 3, 1, loops, 0)
    for pixel in frames:
        # graphic control: no disposal, no transparency, the frame's delay
        out += b"\x21\xf9" + struct.pack("<BBHBB", 4, 0x04, delay, 0, 0)
        out += image_descriptor(width, height) + image_data(width, height, pixel)
    out += b";"
    return bytes(out)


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


def flash_frame(step):
    """Concentric rings that swap colours each frame, so the image blinks where it lands."""
    def pixel(x, y):
        ring = max(abs(2 * x - (SIZE - 1)), abs(2 * y - (SIZE - 1))) // 20
        return 1 + (ring + step) % 3
    return pixel


def main():
    light, grey = [0xF4, 0xF1, 0xE8], [0x80, 0x80, 0x80]
    pictures = {
        "applet_bg.gif": (light + grey + [0x8B, 0x45, 0x13] + [0xC8, 0xC8, 0xC8], applet),
        "acx_bg.gif": (light + grey + [0x1E, 0x4B, 0x8F] + [0xA9, 0xC4, 0xEB], activex),
    }
    for name, (palette, pixel) in pictures.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(gif87a(SIZE, SIZE, palette, pixel))
    with open(os.path.join(HERE, "flash.gif"), "wb") as f:
        palette = [0xFF, 0xFF, 0xFF] + [0xFF, 0x00, 0xFF] + [0xFF, 0xFF, 0x00] + [0x00, 0x00, 0x00]
        frames = [flash_frame(step) for step in range(4)]
        f.write(gif89a(SIZE, SIZE, palette, frames, 10, 4))
    with open(os.path.join(HERE, "clear.htm"), "w", newline="\n") as f:
        f.write("<HTML>\n<BODY>\n</BODY>\n</HTML>\n")


if __name__ == "__main__":
    main()
