"""The content generators' PNG writer: 8-bit RGBA, one zlib stream at level 9, so the same pixels
always give the same bytes (the generated files are committed)."""
import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def _channel(v):
    return max(0, min(255, int(round(v))))


def write_png(path, w, h, pixel):
    """Writes a w x h picture; pixel(x, y) is sampled at each pixel's centre (x + 0.5, y + 0.5)
    and returns red, green, blue and alpha, each rounded and clamped to 0..255."""
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(_channel(v) for v in pixel(x + 0.5, y + 0.5))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(_chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(_chunk(b"IEND", b""))
