#!/usr/bin/env python3
"""Writes the track folder the camera view's screenshots were taken on.

python3 docs/make-camera-view-track.py FOLDER writes FOLDER/stadium/stadium.trk (a 200 m
straight, a left half circle of radius 50 m, the straight back, the other half circle;
traces 6 m either side, a wall 3 m high outside the first straight and the first bend)
and FOLDER/stadium/stadium.cam (four TV1 cameras: fixed, tracking, fixed, tracking; one
TV2 camera). Both are built from the file layouts, with fuzz/make-seeds.py's track file
writer.
"""

import importlib.util
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# fuzz/make-seeds.py has a hyphen in its name, so it is loaded by its path.
writer = importlib.util.spec_from_file_location("seeds", os.path.join(HERE, "..", "fuzz", "make-seeds.py"))
seeds = importlib.util.module_from_spec(writer)
writer.loader.exec_module(seeds)


def camera(longitude, latitude, altitude, switch, fixed=None, zooms=(1.2, 1.0, 0.8)):
    """A TV1/TV2 record: fixed = (yaw, pitch, roll, fov) in degrees, or None for tracking."""
    mode = 0 if fixed is None else 1
    yaw, pitch, roll, fov = fixed if fixed else (0, 0, 0, 60)
    return struct.pack("<4fi3f6f", longitude, latitude, altitude, switch - longitude, mode, *zooms,
                       math.radians(yaw), math.radians(pitch), math.radians(roll), math.radians(fov), 0, -0.125)


def main(folder):
    arc = 50 * math.pi
    pieces = [(200, 0), (arc, 180), (200, 0), (arc, 180)]
    # Sections: 0 the straight, 1-6 the first bend (30 degrees each), 7 the straight back.
    walls = [(0, -9, -9, 10, 3.0)] + [(s, -9, -9, 10, 3.0) for s in range(1, 7)]
    trk = seeds.trk(pieces, walls=walls)
    tv1 = [
        camera(20, -14, 6, 0, fixed=(8, 4, 0, 50)),
        camera(180, 14, 8, 150),
        camera(330, -16, 5, 300, fixed=(-150, 3, 0, 55)),
        camera(520, 14, 10, 480),
    ]
    tv2 = [camera(100, -15, 12, 0, fixed=(30, 8, 0, 70))]
    cam = seeds.camfile(tv1, tv2)
    target = os.path.join(folder, "stadium")
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "stadium.trk"), "wb") as out:
        out.write(trk)
    with open(os.path.join(target, "stadium.cam"), "wb") as out:
        out.write(cam)
    print(os.path.join(target, "stadium.cam"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
