#!/usr/bin/env python3
"""Writes the seed corpus of the settings-file fuzz target: good files and known bad ones."""
import os

REGIONS = [0, 32, 64, 96, 104, 136, 148, 152, 184, 192, 256, 288, 320, 328, 334]
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "settingsfile")


def settings_file(image, stamp="10:20:30,  01.12.2026", description="Объект\r\nсклад"):
    lines = []
    for first, end in zip(REGIONS, REGIONS[1:]):
        region = image[first:end]
        lines.append("".join("%02X" % b for b in region) + "%02X" % (sum(region) % 256))
    lines.append("%02X" % (sum(image[:334]) % 256))
    lines.append(stamp)
    text = "\r\n".join(lines) + "\r\n"
    return text.encode("ascii") + description.encode("cp1251") + b"\r\n"


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


startup = [0] * 334
startup[328:333] = [10, 40, 183, 10, 180]
varied = [(a * 37 + 11) % 256 for a in range(334)]
good = settings_file(varied)

write("startup.kls", settings_file(startup, description=""))
write("varied.kls", good)
write("lower-case.kls", good.lower())
write("lf-only.kls", good.replace(b"\r\n", b"\n"))
write("bom.kls", b"\xef\xbb\xbf" + good)
lines = good.split(b"\r\n")
bad = list(lines)
bad[4] = bad[4][:3] + (b"1" if bad[4][3:4] == b"0" else b"0") + bad[4][4:]
write("bad-region-5.kls", b"\r\n".join(bad))
bad = list(lines)
bad[14] = b"00" if bad[14] != b"00" else b"01"
write("bad-line-15.kls", b"\r\n".join(bad))
write("non-hex.kls", good.replace(lines[2][:4], b"ZZ" + lines[2][2:4], 1))
write("truncated.kls", good[:400])
write("only-14-lines.kls", b"\r\n".join(lines[:14]) + b"\r\n")
extra = list(lines)
extra[14] = extra[14] + b" trailing"
write("extra-after-line-15.kls", b"\r\n".join(extra))
write("empty.kls", b"")
write("other-kind.kls", b"<html><body>hello</body></html>\r\n")
