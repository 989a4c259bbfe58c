#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, built from the file layouts.

Run from anywhere: python3 fuzz/make-seeds.py. The seeds are committed; this script
only says how each one was made. Inputs that once made a target fail are kept apart,
in fuzz/regressions/<target>/, and are never rewritten here.
"""

import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

# --- GPL camera file: header (id, version, length), TV1 count + records, TV2 count +
# records, one pit-lane record. Track record 56 bytes, pit-lane record 52 bytes.

CAM_ID = 0x5443414D  # MakeTag('T','C','A','M'), on disk 4D 41 43 54


def track(longitude=0.0, mode=0, zooms=(0.1, 0.3, 0.07), fixed=(0, 0, 0, 1.3612566, 0, -0.125)):
    return struct.pack("<4fi3f6f", longitude, 5.0, 8.0, -300.0, mode, *zooms, *fixed)


def pitlane(reserved=(0, 0, 0, 0)):
    return struct.pack("<9f4I", 1.0, 2.0, 3.0, 0.5, 0.25, 0.0, 1.36, 0.0, -0.125, *reserved)


def camfile(tv1=(), tv2=(), pit=None, version=0, length=None, extra=b""):
    body = struct.pack("<I", len(tv1)) + b"".join(tv1)
    body += struct.pack("<I", len(tv2)) + b"".join(tv2)
    body += pitlane() if pit is None else pit
    if length is None:
        length = len(body)
    return struct.pack("<III", CAM_ID, version, length) + body + extra


def cam_seeds():
    good = camfile([track(100.0), track(250.5, mode=1)], [track(400.0, mode=7)])
    return {
        "empty-v0.cam": camfile(),
        "one-of-each-v0.cam": good,
        "one-of-each-v2.cam": camfile([track(100.0), track(250.5, mode=1)], [track(400.0, mode=7)], version=2),
        "version-3.cam": camfile(version=3),
        "id-reversed.cam": b"TCAM" + camfile()[4:],
        "reserved2-set.cam": camfile(pit=pitlane((0, 0, 1, 0))),
        "length-plus-one.cam": camfile(length=61),
        "byte-appended.cam": camfile(extra=b"\0"),
        "cut-in-record.cam": good[:100],
        "forged-count.cam": struct.pack("<IIII", CAM_ID, 0, 60, 0xFFFFFFFF) + track(),
    }


# --- ICR2 archive: signed 16-bit count, 27-byte records (signature 5, method 0, size,
# size again, 13-byte name, offset), then the data.

def record(name, size, offset, signature=5, method=0, size2=None):
    raw = name.encode("latin-1")[:13].ljust(13, b"\0")
    return struct.pack("<BBII", signature, method, size, size if size2 is None else size2) + raw + struct.pack("<I", offset)


def archive(files, count=None, records=None):
    n = len(files)
    offset = 2 + 27 * n
    directory = b""
    data = b""
    for name, content in files:
        directory += record(name, len(content), offset)
        offset += len(content)
        data += content
    if records is not None:
        directory = records
    return struct.pack("<h", n if count is None else count) + directory + data


def dat_seeds():
    cam = camfile([track(10.0)], [])
    return {
        "two-files.dat": archive([("oval.trk", b"TRK!" * 8), ("OVAL.CAM", cam)]),
        "same-name-twice.dat": archive([("a.trk", b"first"), ("A.TRK", b"second")]),
        "empty-subfile.dat": archive([("e.3do", b""), ("f.lyt", b"xy")]),
        "name-13-chars.dat": archive([("abcdefghijklm", b"13")]),
        "past-the-end.dat": struct.pack("<h", 1) + record("far.trk", 100, 40) + b"short",
        "huge-size.dat": struct.pack("<h", 1) + record("big.trk", 0xFFFFFFFF, 29) + b"data",
        "count-zero.dat": struct.pack("<h", 0),
        "count-negative.dat": struct.pack("<h", -1) + record("x.trk", 0, 29),
        "forged-count.dat": struct.pack("<h", 32767) + record("x.trk", 1, 29) + b"z",
        "bad-signature.dat": struct.pack("<h", 1) + record("x.trk", 0, 29, signature=4),
        "compressed.dat": struct.pack("<h", 1) + record("x.trk", 0, 29, method=1),
        "size-mismatch.dat": struct.pack("<h", 1) + record("x.trk", 1, 29, size2=2) + b"z",
        "cut-in-directory.dat": archive([("a.trk", b"1"), ("b.trk", b"2")])[:40],
        # A camera member that claims 1.2 GB in a file of a few hundred bytes, its TV1
        # count as large as the claim: a reservation from the claimed size would be
        # some 340 MB.
        "forged-cam-size.dat": struct.pack("<h", 1) + record("oval.cam", 1200000000, 29)
                               + struct.pack("<4sIII", b"MACT", 0, 1200000000 - 12, (1200000000 - 16) // 56)
                               + bytes(300),
    }


# --- GPL track file: KART, version 3000, lap length, NT traces, NS sections, wall bytes,
# section bytes (52 NS), 16 trace offsets, NS section offsets, NT·NS altitude records of
# 8 words (a3 a2 a1 a0, slopes, x y of the trace), the wall strips (8 words), the section
# records (13 words: kind, start, length, heading, ..., wall count, first wall).

UNITS = 19685.03937


def trk(pieces, traces=(-6.0, 0.0, 6.0), climb=0.0, walls=(), lap=None, max_turn=30.0):
    """pieces: (metres, degrees) straights and arcs, split into sections of max_turn at most."""
    import math
    sections = []
    x = y = heading = 0.0
    for length, turn in pieces:
        n = 1 if turn == 0 else int(math.ceil(abs(turn) / max_turn - 1e-9))
        for _ in range(n):
            sections.append((length / n, turn / n, x, y, heading))
            h = math.radians(heading)
            if turn == 0:
                x += length / n * math.cos(h)
                y += length / n * math.sin(h)
            else:
                r = (length / n) / math.radians(turn / n)
                cx, cy = x - r * math.sin(h), y + r * math.cos(h)
                h2 = h + math.radians(turn / n)
                x, y = cx + r * math.sin(h2), cy - r * math.cos(h2)
            heading += turn / n
    u = lambda m: int(round(m * UNITS))
    ns, nt = len(sections), len(traces)
    total = sum(s[0] for s in sections)
    out = b"KART" + struct.pack("<IiIIII", 3000, u(total if lap is None else lap), nt, ns, 32 * len(walls), 52 * ns)
    out += struct.pack("<16i", *([u(t) for t in traces] + [0] * (16 - nt)))
    out += struct.pack("<%dI" % ns, *[52 * i for i in range(ns)])
    for length, turn, sx, sy, sh in sections:
        h = math.radians(sh)
        for t in traces:
            out += struct.pack("<8i", u(-2 * climb), u(3 * climb), 0, u(0.02 * t), u(-6 * climb), u(6 * climb),
                               u(sx - t * math.sin(h)), u(sy + t * math.cos(h)))
    for section, start, end, kind, height in walls:
        out += struct.pack("<iiIIi3I", u(start), u(end), kind, 0, u(height), 0, 0, 0)
    start = 0.0
    for i, (length, turn, sx, sy, sh) in enumerate(sections):
        mine = [k for k, w in enumerate(walls) if w[0] == i]
        word = int(round((sh % 360) / 360 * 2 ** 32)) % 2 ** 32
        out += struct.pack("<4I7I2I", 1 if turn == 0 else 2, u(start), u(length), word, *([0] * 7),
                           len(mine), mine[0] if mine else 0)
        start += length
    return out


def trk_seeds():
    import math
    stadium = [(200, 0), (50 * math.pi, 180), (200, 0), (50 * math.pi, 180)]
    good = trk(stadium, walls=[(0, 8, 9, 2048, 1.0), (3, -8, -8, 4, 0.0)])
    sixteen = trk(stadium, traces=[t - 7.5 for t in range(16)])
    return {
        "stadium.trk": good,
        "climbs.trk": trk([(200, 0), (50 * math.pi, 180), (200, 0), (50 * math.pi, 180)], climb=5.0),
        "clockwise.trk": trk([(100, 0), (30 * math.pi / 2, -90)] * 4, traces=(-4.0, 2.0, 8.0)),
        "sixteen-traces.trk": sixteen,
        "figure-eight.trk": trk([(100 * math.pi, 360), (100 * math.pi, -360)]),
        "half-turns.trk": trk([(50 * math.pi, 180), (50 * math.pi, 180)], max_turn=180),
        "lap-too-long.trk": trk(stadium, lap=900),
        "open-lap.trk": trk([(100, 0), (50 * math.pi, 180), (50, 0), (50 * math.pi, 180)]),
        "one-section.trk": trk([(100, 0)], traces=(0.0,)),
        "cut-in-sections.trk": good[:len(good) - 30],
        "seventeen-traces.trk": good[:12] + struct.pack("<I", 17) + good[16:],
        "forged-sections.trk": good[:16] + struct.pack("<II", 0xFFFFFFFF, 0) + struct.pack("<I", 0xFFFFFFCC) + good[28:],
        "forged-walls.trk": good[:20] + struct.pack("<I", 0xFFFFFFE0) + good[24:],
        "version-2999.trk": good[:4] + struct.pack("<I", 2999) + good[8:],
        "header-only.trk": good[:92],
    }


# --- Path texts: relative to the target's own tree (tracks/oval/ with oval.cam and
# OVAL.DAT, tracks/empty/, tracks/readme.txt, plain), absolute, odd.

def path_seeds():
    texts = {
        "file.txt": "oval.cam",
        "folder.txt": "../oval/",
        "parent.txt": "..",
        "root.txt": "/",
        "root-dots.txt": "/./..//.",
        "missing-folder.txt": "../newtrack",
        "missing-file.txt": "../new.cam",
        "missing-two-levels.txt": "../none/deeper/file.cam",
        "missing-in-missing.txt": "../newtrack/newtrack.cam",
        "under-a-file.txt": "../../plain/x",
        "dot-name.txt": ".cam",
        "name-dot.txt": "name.",
        "dotted-folder.txt": "../a.b/data",
        "many-slashes.txt": "..//..///tracks////oval//",
        "too-long.txt": "a/" * 2100,
        "nul-inside.txt": "oval\0.cam",
        "empty.txt": "",
    }
    return {name: text.encode("latin-1") for name, text in texts.items()}


# --- Cameras as text: {"format": "vistrel-cameras", "version": 1, "cameras": [...]}
# and the CSV form with its header line (columns below), one row per camera.

TRACK_FIELDS = ["longitude", "latitude", "altitude", "switchLongitudeOffset", "mode",
                "startZoom", "midZoom", "endZoom", "yaw", "pitch", "roll",
                "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"]
PIT_FIELDS = ["x", "y", "z", "yaw", "pitch", "roll", "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"]
CSV_COLUMNS = ["group", "longitude", "latitude", "altitude", "switchLongitudeOffset", "x", "y", "z",
               "mode", "startZoom", "midZoom", "endZoom", "yaw", "pitch", "roll",
               "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"]


def track_values(longitude, mode=0, fov3="-0.125"):
    return dict(zip(TRACK_FIELDS, [longitude, "5", "8", "-300", str(mode), "0.1", "0.3", "0.07",
                                   "0", "0", "0", "1.3612566", "0", fov3]))


def pit_values(x="1"):
    return dict(zip(PIT_FIELDS, [x, "2", "3", "0.5", "0.25", "0", "1.36", "0", "-0.125"]))


def json_text(cameras, version=1, fmt="vistrel-cameras"):
    items = []
    for group, values in cameras:
        fields = ['"group": "%s"' % group] + ['"%s": %s' % (k, v) for k, v in values.items()]
        items.append("    {" + ", ".join(fields) + "}")
    return '{"format": "%s", "version": %d, "cameras": [\n%s\n]}\n' % (fmt, version, ",\n".join(items))


def csv_text(cameras, header=None):
    lines = [",".join(CSV_COLUMNS if header is None else header)]
    for group, values in cameras:
        lines.append(",".join([group] + [values.get(c, "") for c in CSV_COLUMNS[1:]]))
    return "\n".join(lines) + "\n"


def text_seeds():
    full = [("TV1", track_values("100")), ("TV1", track_values("250.5", mode=1)),
            ("TV2", track_values("400", mode=7, fov3="nan:0x7fc00001")), ("Pitlane", pit_values())]
    only_pit = [("Pitlane", pit_values())]
    seeds = {
        "three-and-pit.json": json_text(full),
        "only-pit.json": json_text(only_pit),
        "pit-not-last.json": json_text([only_pit[0], full[0]]),
        "no-pit.json": json_text(full[:3]),
        "version-2.json": json_text(only_pit, version=2),
        "unknown-group.json": json_text([("TV3", track_values("1")), only_pit[0]]),
        "float-max.json": json_text([("TV1", track_values("3.4028235e+38")), only_pit[0]]),
        "mode-too-big.json": json_text([("TV1", track_values("1", mode=2147483648)), only_pit[0]]),
        "inf-and-neg-zero.json": json_text([("TV1", track_values('"inf"', fov3='"-0"')), only_pit[0]]),
        "three-and-pit.csv": csv_text(full),
        "only-pit.csv": csv_text(only_pit),
        "crlf.csv": csv_text(full).replace("\n", "\r\n"),
        "wrong-header.csv": csv_text(only_pit, header=CSV_COLUMNS[::-1]),
        "short-row.csv": csv_text(only_pit) + "TV1,1,2\n",
        "empty.csv": "",
        # Nesting: at the parser's depth limit (32), just over it inside a field, and
        # 70000 levels deep where a camera should be (once a stack overflow).
        "nest-32.json": json_text([("TV1", track_values("1")), only_pit[0]]).replace(
            '"yaw": ', '"yaw": ' + "[" * 29 + "1" + "]" * 29 + ", \"roll2\": ", 1),
        "deep-field.json": json_text([("TV1", track_values("1")), only_pit[0]]).replace(
            '"yaw": ', '"yaw": ' + "[" * 40 + "]" * 40 + ", \"roll2\": ", 1),
        "deep-cameras.json": '{"format": "vistrel-cameras", "version": 1, "cameras": ['
                             + "[" * 70000 + "]" * 70000 + "]}\n",
    }
    return {name: text.encode("latin-1") for name, text in seeds.items()}


# --- Numbers as the form's fields hold them, and as stored default values. The first
# eight bytes also serve as a double, the first four as a float.

def number_seeds():
    texts = {
        "plain.txt": b"1234.57",
        "six-digits.txt": b"1.36126",
        "exponent.txt": b"-3.5e-07",
        "blanks-and-tail.txt": b" \t 42abc",
        "comma.txt": b"1234,57",
        "hex.txt": b"0x1.8p3",
        "hex-no-digits.txt": b"0x",
        "inf.txt": b"-infinity",
        "infin.txt": b"infin",
        "nan.txt": b"nan(123)",
        "sign-only.txt": b"-",
        "dot-only.txt": b".",
        "exponent-no-digits.txt": b"1e+",
        "huge.txt": b"1e999",
        "empty.txt": b"",
        "double-bits.bin": struct.pack("<d", 1.3612566),
        "float-max.bin": struct.pack("<f", 3.4028234663852886e38),
        "float-subnormal.bin": struct.pack("<I", 1),
    }
    return texts


def write(target, seeds):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("camfile", cam_seeds())
    write("datfile", dat_seeds())
    write("trkfile", trk_seeds())
    write("pathname", path_seeds())
    write("camtext", text_seeds())
    write("climport", text_seeds())
    write("numbers", number_seeds())
