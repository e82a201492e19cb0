#!/usr/bin/env python3
"""Times whole conversions of the benchmark torus with our converter against a peer or a floor,
run alternately (ours, theirs, ours, ...) and compared pair by pair, with each process's peak
memory. The peer is `assimp export` where it is installed (Debian assimp-utils); the floor is
raw_floor, the plain fscanf/fprintf "%f" loop. A DXF drawing of 100,000 LWPOLYLINEs, written
here, is timed against assimp where it reads them, else against a goal of a second.
Benchmarks only: no test depends on this.

Usage: bench/compare_peers.py [--build DIR] [--runs N] [--scaling] [--big] [--pictures]
The meshes come from gen_meshes.py in $MESHWRIGHT_BENCH_DIR (default ../shared/bench).
  --scaling  adds the rows RAW -> POV and OBJ -> OBJ at 10k, 50k, 200k and 2M triangles,
             and the 32,000-triangle fan; --big adds 10M triangles (about 1.5 GB of files).
  --pictures (--pictures-only: nothing else) adds the shaded pictures against Debian's f3d (`f3d --output`, which needs an X
             server: run through scripts/with-display.sh); rows are skipped without either.
  --anchors DIR (--anchors-only: nothing else) adds our --info against the fastest readers,
             built here behind the drivers of bench/anchors/ from their sources in DIR, one
             folder each as the projects name themselves (rapidobj, fast_obj, miniply, cgltf);
             the row of an absent one is skipped, saying so. The binary STL row's anchor is
             bench/anchors/stl_mmap.c, the file mapped and welded exactly, and needs nothing.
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
root = os.path.dirname(here)
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=os.path.join(root, "build"))
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("--scaling", action="store_true")
parser.add_argument("--big", action="store_true")
parser.add_argument("--pictures", action="store_true")
parser.add_argument("--pictures-only", action="store_true")
parser.add_argument("--anchors", metavar="DIR")
parser.add_argument("--anchors-only", metavar="DIR")
args = parser.parse_args()

work = os.path.join(args.build, "bench-work")
meshes = os.path.join(work, "meshes")
scratch = os.path.join(work, "scratch")
os.makedirs(meshes, exist_ok=True)
os.makedirs(scratch, exist_ok=True)
tools = os.environ.get("MESHWRIGHT_BENCH_DIR", os.path.join(root, "..", "shared", "bench"))
gen = os.path.join(tools, "gen_meshes.py")
if not os.path.exists(gen):
    sys.exit("no mesh generator: %s not found; set MESHWRIGHT_BENCH_DIR to its folder" % gen)
convert = os.path.join(args.build, "bin", "meshwright-convert")
floor = os.path.join(args.build, "bin", "raw_floor")
assimp = shutil.which("assimp")


def generate(name, *options):
    if not os.path.exists(os.path.join(meshes, name + ".json")):
        subprocess.run([sys.executable, gen, "--name", name, "--out", meshes, *options],
                       check=True, stdout=subprocess.DEVNULL)
    return lambda ext: os.path.join(meshes, name + ext)


gnu_time = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None
peak_file = os.path.join(scratch, "peak.txt")


def run(command):
    """Wall seconds and peak resident MiB of one whole process. A child forked from Python
    counts Python's pages in its peak, so GNU time, a small parent, reports it where present."""
    if gnu_time:
        command = [gnu_time, "-f", "%M", "-o", peak_file] + command
    # What the previous command left unwritten goes to the disk first, untimed: a command that
    # syncs its own file would otherwise also wait while the disk writes the other's.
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


def paired(ours, theirs):
    """Medians of both commands and of the ratios taken pair by pair."""
    run(ours), run(theirs)  # warm the page cache
    a, b = [], []
    for _ in range(args.runs):
        a.append(run(ours))
        b.append(run(theirs))
    ratio = statistics.median(x[0] / y[0] for x, y in zip(a, b))
    return (statistics.median(x[0] for x in a), statistics.median(x[0] for x in b), ratio,
            max(x[1] for x in a), max(x[1] for x in b))


def ours(source, target, *options):
    return [convert, *options, source, os.path.join(scratch, target)]


def peer(source, target):
    return [assimp, "export", source, os.path.join(scratch, target)]




def row(label, goal, a, b):
    t_a, t_b, ratio, m_a, m_b = paired(a, b)
    print("| %s | %.3f | %.3f | %.2f | %s | %.1f | %.1f |" % (label, t_a, t_b, ratio, goal, m_a,
                                                           m_b), flush=True)


def pictures():
    f3d = shutil.which("f3d")
    print()
    print("| picture | ours s | f3d s | ratio | goal | ours MiB | f3d MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    if not f3d or not os.environ.get("DISPLAY"):
        print("| (f3d or an X server missing: apt-get install f3d; scripts/with-display.sh) "
              "| | | | | | |")
    else:
        def f3d_picture(source, target, width, height, *options):
            return [f3d, "--quiet", "--output", os.path.join(scratch, target),
                    "--resolution", "%d,%d" % (width, height), *options, source]
        large = generate("torus_large", "--size", "large")
        huge = generate("torus_2m", "--nu", "2000", "--nv", "500", "--quad-every", "0",
                        "--group-limit", "1000000000", "--formats", "obj")
        row("200,000-triangle torus, 800 x 600 smooth", "<= 0.25, <= 0.2 s",
            ours(large(".obj"), "ours.png", "--size", "800x600"),
            f3d_picture(large(".obj"), "f3d.png", 800, 600))
        row("200,000-triangle torus, 256 thumbnail", "<= 0.25",
            ours(large(".obj"), "ours-thumb.png", "--thumbnail", "256"),
            f3d_picture(large(".obj"), "f3d-thumb.png", 256, 256, "--no-background"))
        row("2,000,000-triangle torus, 800 x 600 smooth", "ours <= 1 s",
            ours(huge(".obj"), "ours-2m.png", "--size", "800x600"),
            f3d_picture(huge(".obj"), "f3d-2m.png", 800, 600))


def build_anchors(sources):
    """The anchors' drivers, each built from its project's sources; None where they are absent
    or do not build, with the reason."""
    out = os.path.join(work, "anchors")
    os.makedirs(out, exist_ok=True)
    drivers = os.path.join(here, "anchors")
    cc, cxx = os.environ.get("CC", "gcc"), os.environ.get("CXX", "g++")
    recipes = {
        "stl_mmap": (None, [cc, "-O2", os.path.join(drivers, "stl_mmap.c")]),
        "fast_obj": ("fast_obj", [cc, "-O2", "-I{src}", os.path.join(drivers, "fast_obj_driver.c")]),
        "rapidobj": ("rapidobj", [cxx, "-std=c++17", "-O2", "-I{src}/include",
                                  os.path.join(drivers, "rapidobj_driver.cpp"), "-pthread"]),
        "miniply": ("miniply", [cxx, "-std=c++17", "-O2", "-I{src}",
                                os.path.join(drivers, "miniply_driver.cpp"), "{src}/miniply.cpp"]),
        "cgltf": ("cgltf", [cc, "-O2", "-I{src}", "-I" + drivers,
                            os.path.join(drivers, "cgltf_driver.c")]),
    }
    built = {}
    for name, (folder, command) in recipes.items():
        src = os.path.join(sources, folder) if folder else None
        if src and not os.path.isdir(src):
            built[name] = (None, "no %s sources in %s" % (name, sources))
            continue
        binary = os.path.join(out, name)
        command = [c.replace("{src}", src or "") for c in command] + ["-o", binary]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
        built[name] = (binary, None) if result.returncode == 0 else \
            (None, "%s did not build: %s" % (name, result.stderr.strip().splitlines()[:1]))
    return built


def anchors(sources):
    """Our whole read (--info) of the torus against the fastest readers of each format, each
    reading the file fully into positions and triangle indices as a converter needs them."""
    built = build_anchors(sources)
    print()
    print("| file (torus) | ours --info s | anchor s | ours / anchor | goal | ours MiB | anchor MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    large = generate("torus_large", "--size", "large")
    huge = generate("torus_2m", "--nu", "2000", "--nv", "500", "--quad-every", "0",
                    "--group-limit", "1000000000", "--formats", "obj")
    for label, mesh in (("200k", large), ("2M", huge)):
        files = {".obj": mesh(".obj")}
        for ext in (".stl", ".ply", ".glb"):
            written = mesh("_ours" + ext)
            if not os.path.exists(written):
                subprocess.run([convert, mesh(".obj"), written], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            files[ext] = written
        for ext, name, options, what in ((".obj", "fast_obj", [], "fast_obj"),
                                          (".obj", "rapidobj", [], "rapidobj (threaded)"),
                                          (".stl", "stl_mmap", [], "mmap walk, exact weld"),
                                          (".ply", "miniply", [], "miniply"),
                                          (".glb", "cgltf", ["--weld"], "cgltf, exact weld")):
            row_label = "%s %s vs %s" % (label, ext[1:].upper(), what)
            binary, why = built[name]
            if not binary:
                print("| %s (skipped: %s) | | | | | | |" % (row_label, why), flush=True)
                continue
            row(row_label, "<= 1.1", [convert, "--info", files[ext]],
                [binary, *options, files[ext]])


if args.pictures_only:
    pictures()
    sys.exit(0)
if args.anchors_only:
    anchors(args.anchors_only)
    sys.exit(0)
print("| conversion | ours s | peer or floor s | ratio | goal | ours MiB | peer MiB |")
print("|---|---:|---:|---:|---:|---:|---:|")
large = generate("torus_large", "--size", "large")
if assimp:
    for label, source in (("OBJ", large(".obj")), ("NFF", large(".nff")), ("DXF", large(".dxf")),
                          ("3DS", large(".3ds")), ("RAW (one group)", large("_1g.raw"))):
        row(label + " -> OBJ vs assimp export", "<= 0.20",
            ours(source, "ours.obj", "--as", "obj"), peer(source, "peer.obj"))
    # Today's formats: the torus written as binary STL, binary PLY, GLB and 3MF, then each of those
    # files (ours, the same for both) read back and written as OBJ.
    for label, ext, peer_format in (("binary STL", ".stl", "stlb"), ("binary PLY", ".ply", "plyb"),
                                    ("GLB", ".glb", "glb2"), ("3MF", ".3mf", "3mf")):
        written = os.path.join(meshes, "torus_large_ours" + ext)
        subprocess.run([convert, large(".obj"), written], check=True)
        row("OBJ -> " + label + " vs assimp export", "<= 0.25", ours(large(".obj"), "ours" + ext),
            peer(large(".obj"), "peer" + ext) + ["-f" + peer_format])
        row(label + " -> OBJ vs assimp export", "<= 0.25",
            ours(written, "ours.obj", "--as", "obj"), peer(written, "peer.obj"))
    # Draco: assimp reads it but writes no Draco, so our write is set beside its plain GLB
    # (goal: within 0.5 s) and the read back as OBJ beside assimp's.
    draco = os.path.join(meshes, "torus_large_draco.glb")
    subprocess.run([convert, "--draco", large(".obj"), draco], check=True)
    row("OBJ -> Draco GLB vs assimp export GLB (no Draco)", "<= 0.5 s",
        ours(large(".obj"), "ours.glb", "--draco"), peer(large(".obj"), "peer.glb") + ["-fglb2"])
    row("Draco GLB -> OBJ vs assimp export", "<= 0.25",
        ours(draco, "ours.obj", "--as", "obj"), peer(draco, "peer.obj"))
    print("| Draco GLB size / plain GLB size | %.4f | | | <= 0.20 | | |" %
          (os.path.getsize(draco) / os.path.getsize(os.path.join(meshes, "torus_large_ours.glb"))),
          flush=True)
else:
    print("| (assimp not installed: scripts/install-deps.sh installs assimp-utils) | | | | | | |")
if os.path.exists(floor):
    floor_cmd = [floor, large(".raw"), os.path.join(scratch, "floor.raw")]
    row("RAW -> TPOLY vs the stdio floor", "<= 0.40", ours(large(".raw"), "ours.tpo"), floor_cmd)
    for label, ext in (("DXF", ".dxf"), ("NFF", ".nff"), ("3DS", ".3ds")):
        row(label + " -> POV vs the stdio floor", "<= 0.40", ours(large(ext), "ours.pov"),
            floor_cmd)
else:
    print("| (raw_floor not built in %s) | | | | | | |" % args.build)

# 100,000 closed LWPOLYLINEs of 8 vertices, the outlines of drawings since R2000, extruded as
# the reader does by default (28 triangles each) and flat: against assimp where it reads them,
# else against the goal of a second.
lw_drawing = os.path.join(meshes, "lwpolylines_100k.dxf")
if not os.path.exists(lw_drawing):
    with open(lw_drawing, "w") as out:
        out.write("  0\nSECTION\n  2\nENTITIES\n")
        for k in range(100000):
            cx, cy = (k % 400) * 3.0, (k // 400) * 3.0
            out.write("  0\nLWPOLYLINE\n  8\nL%d\n100\nAcDbPolyline\n 90\n8\n 70\n1\n" % (k % 8))
            for i in range(8):
                a = 2 * math.pi * i / 8
                out.write(" 10\n%.4f\n 20\n%.4f\n" % (cx + math.cos(a), cy + math.sin(a)))
        out.write("  0\nENDSEC\n  0\nEOF\n")
peer_reads = assimp and subprocess.run(peer(lw_drawing, "peer.obj"), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode == 0
for label, options, target in (("-> OBJ", ("--as", "obj"), "lw.obj"), ("-> POV", (), "lw.pov"),
                               ("flat -> OBJ", ("--no-extrude", "--as", "obj"), "lw.obj")):
    label = "DXF of 100,000 LWPOLYLINEs " + label
    if peer_reads:
        row(label + " vs assimp export", "<= 0.20", ours(lw_drawing, target, *options),
            peer(lw_drawing, "peer.obj"))
        continue
    results = [run(ours(lw_drawing, target, *options)) for _ in range(args.runs)]
    print("| %s (assimp reads none) | %.3f | | | <= 1 s | %.1f | |" %
          (label, statistics.median(r[0] for r in results), max(r[1] for r in results)),
          flush=True)

if args.scaling:
    fan = os.path.join(meshes, "fan_32000.raw")
    if not os.path.exists(fan):
        with open(fan, "w") as out:
            n = 32000
            for k in range(n):
                a, b = 2 * math.pi * k / n, 2 * math.pi * (k + 1) / n
                out.write("0 0 1 %.6f %.6f 0 %.6f %.6f 0\n" % (math.cos(a), math.sin(a),
                                                             math.cos(b), math.sin(b)))
    torus = generate("torus_160x100", "--nu", "160", "--nv", "100", "--formats", "raw")
    row("32,000 triangles around one vertex vs a torus of 32,000 (ours, RAW -> POV)", "<= 1.2",
        ours(fan, "fan.pov"), ours(torus(".raw"), "torus.pov"))

    print()
    print("| triangles | RAW -> POV s | us/triangle | bytes/triangle | OBJ -> OBJ s | us/triangle "
          "| bytes/triangle |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    grids = [(100, 50), (250, 100), (500, 200), (2000, 500)] + ([(5000, 1000)] if args.big else [])
    for nu, nv in grids:
        mesh = generate("torus_%dx%d" % (nu, nv), "--nu", str(nu), "--nv", str(nv),
                        "--quad-every", "0", "--group-limit", "1000000000", "--formats", "raw,obj")
        triangles = 2 * nu * nv
        cells = []
        for source, target, options in ((mesh(".raw"), "scale.pov", ()),
                                        (mesh(".obj"), "scale.obj", ("--as", "obj"))):
            results = [run(ours(source, target, *options)) for _ in range(args.runs)]
            wall = statistics.median(r[0] for r in results)
            peak = max(r[1] for r in results)
            cells += ["%.3f" % wall, "%.3f" % (wall / triangles * 1e6),
                      "%.0f" % (peak * 1024 * 1024 / triangles)]
        print("| %d | %s |" % (triangles, " | ".join(cells)), flush=True)


if args.anchors:
    anchors(args.anchors)
if args.pictures:
    pictures()
