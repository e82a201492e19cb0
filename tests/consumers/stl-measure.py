#!/usr/bin/env python3
"""Area and signed volume of an STL file (binary or ASCII), on its own: the area as the sum of
its triangles' areas, the volume by the divergence theorem, the sum of the signed tetrahedra
each triangle makes with the origin. Prints "AREA VOLUME".
    stl-measure.py FILE.stl
"""
import math
import struct
import sys


def triangles(data):
    count = struct.unpack_from("<I", data, 80)[0] if len(data) >= 84 else -1
    if len(data) == 84 + 50 * count:
        for i in range(count):
            v = struct.unpack_from("<9f", data, 84 + 50 * i + 12)
            yield v[0:3], v[3:6], v[6:9]
        return
    corners = []
    words = data.decode("ascii", "replace").split()
    for i, word in enumerate(words):
        if word.lower() == "vertex":
            corners.append(tuple(float(w) for w in words[i + 1:i + 4]))
            if len(corners) == 3:
                yield tuple(corners)
                corners = []


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    area = volume = 0.0
    for a, b, c in triangles(data):
        u = [b[k] - a[k] for k in range(3)]
        w = [c[k] - a[k] for k in range(3)]
        n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
        area += math.sqrt(sum(x * x for x in n)) / 2
        bc = (b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0])
        volume += sum(a[k] * bc[k] for k in range(3)) / 6
    print("%.12g %.12g" % (area, volume))


if __name__ == "__main__":
    main()
