#!/usr/bin/env python3
"""Writes the showcase's two small images: images/logo.png and images/teapot.gif."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel):
    """A truecolour PNG filled with one RGB colour and a darker diagonal."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(c // 2 for c in pixel) if x == y else pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def gif(width, height):
    """A two-colour GIF89a: every pixel colour 1, as uncompressed LZW codes."""
    palette = bytes([0, 0, 0, 0x2E, 0x8B, 0x57])  # black, sea green
    codes, clear, end = [], 4, 5  # minimum code size 2: clear 4, end 5, codes of 3 bits
    for i in range(width * height):
        if i % 2 == 0:
            codes.append(clear)  # restart often so that the code width stays 3 bits
        codes.append(1)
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
    screen = struct.pack("<HHBBB", width, height, 0x80, 0, 0)  # global table of 2 colours
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF89a" + screen + palette + image + bytes([2]) + bytes(blocks) + b";"


def main():
    os.makedirs(os.path.join(HERE, "images"), exist_ok=True)
    with open(os.path.join(HERE, "images", "logo.png"), "wb") as f:
        f.write(png(32, 32, bytes([0x1E, 0x5A, 0xA8])))
    with open(os.path.join(HERE, "images", "teapot.gif"), "wb") as f:
        f.write(gif(24, 16))


if __name__ == "__main__":
    main()
