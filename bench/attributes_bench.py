#!/usr/bin/env python3
"""Times the 200,000-triangle torus OBJ with texture coordinates and normals ("vt", "vn",
"f v/vt/vn") converted to GLB and to OBJ: ours against `assimp export` (Debian assimp-utils)
and against ours for the same torus without them, run alternately and compared pair by pair,
with each process's peak memory and that per triangle. Benchmarks only: no test depends on it.

Usage: bench/attributes_bench.py [--build DIR] [--runs N]
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
parser.add_argument("--runs", type=int, default=5)
args = parser.parse_args()

work = os.path.join(args.build, "bench-work", "attributes")
os.makedirs(work, exist_ok=True)
convert = os.path.join(args.build, "bin", "meshwright-convert")
assimp = shutil.which("assimp")
gnu_time = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None
NU, NV = 500, 200  # 2 * NU * NV = 200,000 triangles
TRIANGLES = 2 * NU * NV


def torus(path, attributes):
    """A torus of NU x NV quads cut in two; with attributes each grid point has its texture
    coordinates (the seams have points of their own) and its normal."""
    if os.path.exists(path):
        return path
    lines = []
    for j in range(NV):
        for i in range(NU):
            u, v = 2 * math.pi * i / NU, 2 * math.pi * j / NV
            x, y, z = (1 + 0.3 * math.cos(v)) * math.cos(u), 0.3 * math.sin(v), \
                (1 + 0.3 * math.cos(v)) * math.sin(u)
            lines.append("v %.6f %.6f %.6f\n" % (x, y, z))
    if attributes:
        for j in range(NV + 1):
            for i in range(NU + 1):
                lines.append("vt %.6f %.6f\n" % (i / NU, j / NV))
        for j in range(NV):
            for i in range(NU):
                u, v = 2 * math.pi * i / NU, 2 * math.pi * j / NV
                lines.append("vn %.6f %.6f %.6f\n" % (math.cos(v) * math.cos(u), math.sin(v),
                                                       math.cos(v) * math.sin(u)))
    for j in range(NV):
        for i in range(NU):
            corners = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]
            def ref(c):
                p = (c[1] % NV) * NU + (c[0] % NU) + 1
                if not attributes:
                    return str(p)
                return "%d/%d/%d" % (p, c[1] * (NU + 1) + c[0] + 1, p)
            a, b, c, d = (ref(k) for k in corners)
            lines.append("f %s %s %s\nf %s %s %s\n" % (a, b, c, a, c, d))
    with open(path, "w") as out:
        out.writelines(lines)
    return path


peak_file = os.path.join(work, "peak.txt")


def run(command):
    if gnu_time:
        command = [gnu_time, "-f", "%M", "-o", peak_file] + command
    os.sync()
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("failed (%d): %s" % (status, " ".join(command)))
    if gnu_time:
        with open(peak_file) as f:
            return wall, int(f.read().split()[-1]) / 1024.0
    return wall, usage.ru_maxrss / 1024.0


def row(label, goal, a, b):
    run(a), run(b)  # warm the page cache
    x, y = [], []
    for _ in range(args.runs):
        x.append(run(a))
        y.append(run(b))
    ratio = statistics.median(p[0] / q[0] for p, q in zip(x, y))
    peak = max(p[1] for p in x)
    print("| %s | %.3f | %.3f | %.2f | %s | %.1f | %.0f | %.1f |" % (
        label, statistics.median(p[0] for p in x), statistics.median(q[0] for q in y), ratio,
        goal, peak, peak * 1048576 / TRIANGLES, max(q[1] for q in y)), flush=True)


full = torus(os.path.join(work, "torus_vt_vn.obj"), True)
plain = torus(os.path.join(work, "torus_plain.obj"), False)
out = lambda name: os.path.join(work, name)
print("| conversion (200,000 triangles) | ours s | other s | ratio | goal | ours MiB "
      "| ours bytes/triangle | other MiB |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for target in ("glb", "obj"):
    if assimp:
        peer = [assimp, "export", full, out("peer." + target)] + (["-fglb2"] if target == "glb"
                                                                   else [])
        row("OBJ with vt, vn -> %s vs assimp export" % target.upper(), "<= 0.25",
            [convert, full, out("ours." + target)], peer)
    else:
        print("| (assimp not installed: apt-get install assimp-utils) | | | | | | | |")
    row("OBJ with vt, vn -> %s vs ours without them" % target.upper(), "<= 1.6, <= 180 B",
        [convert, full, out("ours." + target)], [convert, plain, out("plain." + target)])
