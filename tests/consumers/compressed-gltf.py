#!/usr/bin/env python3
"""Compressed glTF as the web ships it, made by the formats' own tools from corpus models:
Draco (draco_transcoder), meshopt with quantization (gltfpack -c) and quantization alone
(gltfpack), and our own --draco as GLB and as .gltf with its .bin. Each reads back with the
triangles of the uncompressed file, every corner within the quantization's error, and assimp
(where installed) finds our --draco GLB's face count; a file that requires an extension we do
not read is refused naming it, and broken compressed bytes are an error, not a crash.

    compressed-gltf.py CONVERTER CORPUS_DIR

Exits 77 (skipped) with its reason where the tools or the corpus are missing.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

# Quantization: Draco's default 11 bits, gltfpack's and our --draco's 14 of the extent; a corner may move by
# half a step of the coarsest, and the model is then centred and sized again from its own range.
TOLERANCE = 2.0 ** -9

MODELS = ["obj/spider.obj", "stl/3DSMaxExport.STL", "3ds/fels.3ds", "gltf/BoxTextured.glb",
          "nff/spheres.nff", "obj/WusonOBJ.obj"]


def skip(why):
    print(f"skipped: {why}")
    sys.exit(77)


def run(*args, check=True):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))}: exit {r.returncode}\n{r.stderr}")
    return r


def triangles(convert, path, work):
    """The triangles a RAW conversion gives, as sorted tuples of corners."""
    out = os.path.join(work, "t.raw")
    run(convert, "--no-raw-groups", path, out)
    rows = []
    for line in open(out):
        v = [float(x) for x in line.split()]
        corners = sorted(tuple(v[i:i + 3]) for i in (0, 3, 6))
        rows.append(corners)
    rows.sort()
    return rows


def close(a, b):
    """As many triangles, and every corner and every centroid of b within TOLERANCE of the
    extent of one of a's (looked up in a grid of that size)."""
    if len(a) != len(b):
        return f"{len(b)} triangles, not {len(a)}"
    values = [p for t in a for c in t for p in c]
    tolerance = TOLERANCE * (max(values) - min(values))

    def points(tris):
        for t in tris:
            yield from t
            yield tuple(sum(c[k] for c in t) / 3 for k in range(3))

    grid = {}
    for p in points(a):
        grid.setdefault(tuple(int(v // tolerance) for v in p), []).append(p)
    for p in points(b):
        cell = [int(v // tolerance) for v in p]
        near = (q for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)
                for q in grid.get((cell[0] + dx, cell[1] + dy, cell[2] + dz), ()))
        if not any(all(abs(u - v) <= tolerance for u, v in zip(p, q)) for q in near):
            return f"the point {p} is nowhere in the uncompressed model"
    return ""


def glb_json(path):
    data = open(path, "rb").read()
    length = struct.unpack_from("<I", data, 12)[0]
    return json.loads(data[20:20 + length]), data


def write_glb(path, doc, data):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    old = struct.unpack_from("<I", data, 12)[0]
    rest = data[20 + old:]
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + rest
    open(path, "wb").write(b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body)


def main():
    convert, corpus = sys.argv[1], sys.argv[2]
    if not corpus or not os.path.isdir(corpus):
        skip(f"no corpus folder '{corpus}'")
    for tool in ("draco_transcoder", "gltfpack"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed (Debian packages draco and gltfpack)")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for rel in MODELS:
            model = os.path.join(corpus, rel)
            if not os.path.exists(model):
                continue
            plain = os.path.join(work, "plain.glb")
            run(convert, model, plain)
            want = triangles(convert, plain, work)
            made = {
                "draco": ["draco_transcoder", "-i", plain, "-o", os.path.join(work, "draco.glb")],
                "meshopt": ["gltfpack", "-i", plain, "-o", os.path.join(work, "meshopt.glb"),
                            "-c"],
                "quantized": ["gltfpack", "-i", plain, "-o",
                              os.path.join(work, "quantized.glb")],
                "meshopt-gltf": ["gltfpack", "-i", plain, "-o",
                                 os.path.join(work, "meshopt.gltf"), "-c"],
                "our-draco": [convert, "--draco", plain, "-o", os.path.join(work, "ours.glb")],
                "our-draco-gltf": [convert, "--draco=10", plain, "-o",
                                   os.path.join(work, "ours.gltf")],
            }
            for kind, command in made.items():
                target = command[command.index("-o") + 1]
                run(*[a for a in command if a != "-o"] if kind.startswith("our") else command)
                got = run(convert, "--no-raw-groups", target, os.path.join(work, "t.raw"),
                          check=False)
                if got.returncode != 0:
                    failures.append(f"{rel} as {kind}: exit {got.returncode}: {got.stderr}")
                    continue
                why = close(want, triangles(convert, target, work))
                if why:
                    failures.append(f"{rel} as {kind}: {why}")
                if kind == "our-draco":
                    # Every attribute of the plain file but flat groups' normals is compressed.
                    carried = {name for m in glb_json(target)[0]["meshes"]
                               for p in m["primitives"]
                               for name in p["extensions"]["KHR_draco_mesh_compression"][
                                   "attributes"]}
                    given = {name for m in glb_json(plain)[0]["meshes"] for p in m["primitives"]
                             for name in p["attributes"]}
                    if given - carried - {"NORMAL"}:
                        failures.append(f"{rel} as {kind}: {sorted(given - carried)} left out")
                if kind == "our-draco" and shutil.which("assimp"):
                    info = run("assimp", "info", target, check=False).stdout
                    faces = [line.split()[-1] for line in info.splitlines()
                             if line.startswith("Faces:")]
                    if faces != [str(len(want))]:
                        failures.append(f"{rel} as {kind}: assimp finds faces {faces}, "
                                        f"not {len(want)}")
            # Draco bytes cut short: an error naming the primitive, exit 1, no output.
            doc, data = glb_json(os.path.join(work, "draco.glb"))
            view = doc["meshes"][0]["primitives"][0]["extensions"][
                "KHR_draco_mesh_compression"]["bufferView"]
            doc["bufferViews"][view]["byteLength"] = 9
            write_glb(os.path.join(work, "broken.glb"), doc, data)
            r = run(convert, os.path.join(work, "broken.glb"), os.path.join(work, "b.raw"),
                    check=False)
            if r.returncode != 1 or "KHR_draco_mesh_compression" not in r.stderr or \
                    os.path.exists(os.path.join(work, "b.raw")):
                failures.append(f"{rel}: cut Draco bytes gave exit {r.returncode}: {r.stderr}")
        # A required extension that is not read is named.
        doc, data = glb_json(os.path.join(work, "plain.glb"))
        doc["extensionsUsed"] = doc["extensionsRequired"] = ["EXT_unheard_of"]
        write_glb(os.path.join(work, "required.glb"), doc, data)
        r = run(convert, os.path.join(work, "required.glb"), os.path.join(work, "r.raw"),
                check=False)
        if r.returncode != 1 or "EXT_unheard_of" not in r.stderr:
            failures.append(f"unknown required extension: exit {r.returncode}: {r.stderr}")
    for f in failures:
        print("FAILED:", f)
    print(f"{len(MODELS)} models, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
