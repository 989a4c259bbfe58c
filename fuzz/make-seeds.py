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


def write(target, seeds):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("camfile", cam_seeds())
    write("datfile", dat_seeds())
    write("pathname", path_seeds())
