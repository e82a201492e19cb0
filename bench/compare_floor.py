#!/usr/bin/env python3
"""Times whole conversions of the large benchmark torus against the plain stdio loop
(raw_floor: fscanf/fprintf of the same numbers, no model), in the same run.

Usage: bench/compare_floor.py [--build DIR] [--runs N] [EXTRA_INPUT ...]
The meshes come from gen_meshes.py in $MESHWRIGHT_BENCH_DIR (default ../shared/bench).
EXTRA_INPUT names other generated meshes (torus_large.obj, ...) to time as INPUT -> RAW.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=os.path.join(root, "build"))
parser.add_argument("--runs", type=int, default=7)
parser.add_argument("inputs", nargs="*")
args = parser.parse_args()

work = os.path.join(args.build, "bench-work")
meshes = os.path.join(work, "meshes")
scratch = os.path.join(work, "scratch")
os.makedirs(meshes, exist_ok=True)
os.makedirs(scratch, exist_ok=True)
if not os.path.exists(os.path.join(meshes, "torus_large.json")):
    tools = os.environ.get("MESHWRIGHT_BENCH_DIR", os.path.join(root, "..", "shared", "bench"))
    gen = os.path.join(tools, "gen_meshes.py")
    if not os.path.exists(gen):
        sys.exit("no mesh generator: %s not found; set MESHWRIGHT_BENCH_DIR to its folder" % gen)
    subprocess.run([sys.executable, gen, "--size", "large", "--out", meshes], check=True,
                   stdout=subprocess.DEVNULL)
convert = os.path.join(args.build, "bin", "meshwright-convert")
floor = os.path.join(args.build, "bin", "raw_floor")


def median_time(command):
    times = []
    for _ in range(args.runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


raw = os.path.join(meshes, "torus_large.raw")
floor_s = median_time([floor, raw, os.path.join(scratch, "floor.raw")])
ours_s = median_time([convert, raw, os.path.join(scratch, "torus.tpo")])
print("raw_floor  torus_large.raw -> raw   %.3f s" % floor_s)
print("meshwright torus_large.raw -> tpo   %.3f s" % ours_s)
print("ratio (meshwright / floor)          %.2f" % (ours_s / floor_s))
for name in args.inputs:
    s = median_time([convert, os.path.join(meshes, name), os.path.join(scratch, "out.raw")])
    print("meshwright %-22s -> raw %.3f s  (%.2f x RAW->TPOLY)" % (name, s, s / ours_s))
