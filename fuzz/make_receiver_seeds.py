#!/usr/bin/env python3
"""Writes the seed corpus of the frame-receiver fuzz target.

An input is: a mode byte (0 no transfer, 1 read, 2 "Записать", 3 "Записать все"), a page byte
(1 + value % 5), then the line in chunks: a length byte n-1 followed by n characters (n <= 32).

Not written here: the whole writes with their read-back (write-*-read-back*.bin). Their blocks
are what the page encoders make of the image, so they were taken from the link itself answered
by a faithful panel, one frame a chunk; the "-differs" ones have a read-back reply changed.
"""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "receiver")
image = [(a * 7 + 1) % 256 for a in range(337)]


def chunks(line, size):
    out = b""
    for i in range(0, len(line), size):
        piece = line[i:i + size]
        out += bytes([len(piece) - 1]) + piece
    return out


def reply(mark, address, data, lower=False):
    text = "%04X" % address + "".join("%02X" % b for b in data)
    if lower:
        text = text.lower()
    return bytes([mark]) + text.encode()


def read_session(lower=False, noise=b""):
    return b"".join(noise + reply(0x0C, a, image[a:a + 8], lower) for a in range(0, 336, 8))


def write(name, mode, page, line, size=21):
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([mode, page]) + chunks(line, size))


write("read-whole.bin", 1, 0, read_session())
write("read-lower-case.bin", 1, 0, read_session(lower=True))
write("read-noise.bin", 1, 0, read_session(noise=b"\r\n "), size=32)
write("read-one-char-pieces.bin", 1, 0, read_session()[:200], size=1)
write("read-other-address.bin", 1, 0, reply(0x0C, 8, image[8:16]) + reply(0x0C, 0, image[0:8]))
write("read-two-in-one.bin", 1, 0, read_session()[:42], size=32)
write("read-restart-mid-frame.bin", 1, 0, b"\x0C0000AB" + reply(0x0C, 0, image[0:8]))
# Loops page ("Записать" on page 2: 32..95) and outputs (page 1: block 320).
write("write-outputs-echo.bin", 2, 0, reply(0x10, 320, image[320:328]))
write("write-loops-echo.bin", 2, 1, b"".join(reply(0x10, a, image[a:a + 8]) for a in range(32, 96, 8)))
write("write-echo-lower.bin", 2, 1, reply(0x10, 32, image[32:40], lower=True))
write("write-echo-corrupt.bin", 2, 1, reply(0x10, 32, image[32:39] + [0]))
write("write-all-start.bin", 3, 0, reply(0x10, 32, image[32:40]) + reply(0x10, 40, image[40:48]))
write("idle-late-reply.bin", 0, 0, reply(0x0C, 0, image[0:8]))
write("noise-only.bin", 1, 0, bytes(range(256)), size=32)
