#!/usr/bin/env python3
"""What glTF and 3DS files carry besides positions survives a conversion to glTF and GLB:
texture coordinates, images, normals, corner colours, the material's numbers and the 3DS
diffuse colour. Every file written is
accepted by the Khronos glTF validator with no error and no warning, and assimp finds the
textures and texture coordinates in each GLB.

    gltf-attributes.py CONVERTER BUILD_DIR CORPUS_DIR SOURCE_DIR

Exits 77 (skipped) with its reason where the corpus, node, the validator or assimp is missing.
"""

import base64
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse

# Texture coordinates and normals go through float unchanged but for 1 - v twice.
EPSILON = 1e-6

COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}
FORMATS = {5120: ("b", 127.0), 5121: ("B", 255.0), 5122: ("h", 32767.0), 5123: ("H", 65535.0),
           5125: ("I", None), 5126: ("f", None)}


def skip(why):
    print(f"skipped: {why}")
    sys.exit(77)


def run(*args, check=True):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))}: exit {r.returncode}\n{r.stderr}")
    return r


class Gltf:
    """A .gltf or .glb as its JSON and its buffers' bytes, with its accessors read."""

    def __init__(self, path):
        data = open(path, "rb").read()
        self.folder = os.path.dirname(path)
        self.bin = b""
        if data[:4] == b"glTF":
            length = struct.unpack_from("<I", data, 12)[0]
            self.doc = json.loads(data[20:20 + length])
            at = 20 + length
            if at + 8 <= len(data):
                size = struct.unpack_from("<I", data, at)[0]
                self.bin = data[at + 8:at + 8 + size]
        else:
            self.doc = json.loads(data)
        self.buffers = [self.uri_bytes(b.get("uri")) for b in self.doc.get("buffers", [])]

    def uri_bytes(self, uri):
        if uri is None:
            return self.bin
        if uri.startswith("data:"):
            return base64.b64decode(uri.split(",", 1)[1])
        return open(os.path.join(self.folder, urllib.parse.unquote(uri)), "rb").read()

    def view(self, index):
        v = self.doc["bufferViews"][index]
        data = self.buffers[v.get("buffer", 0)]
        return data[v.get("byteOffset", 0):v.get("byteOffset", 0) + v["byteLength"]], v

    def accessor(self, index):
        a = self.doc["accessors"][index]
        data, view = self.view(a["bufferView"])
        code, scale = FORMATS[a["componentType"]]
        n = COMPONENTS[a["type"]]
        size = struct.calcsize(code)
        stride = view.get("byteStride", size * n)
        out = []
        for i in range(a["count"]):
            at = a.get("byteOffset", 0) + i * stride
            values = struct.unpack_from("<" + code * n, data, at)
            if a.get("normalized") and scale:
                values = tuple(max(v / scale, -1.0) for v in values)
            out.append(tuple(float(v) for v in values))
        return out

    def corners(self, attribute):
        """Every triangle corner's value of the attribute, primitive by primitive, in order."""
        out = []
        for mesh in self.doc["meshes"]:
            for p in mesh["primitives"]:
                values = self.accessor(p["attributes"][attribute])
                order = ([int(i[0]) for i in self.accessor(p["indices"])] if "indices" in p
                         else range(len(values)))
                out += [values[i] for i in order]
        return out

    def images(self):
        out = []
        for image in self.doc.get("images", []):
            if "bufferView" in image:
                out.append(self.view(image["bufferView"])[0])
            else:
                out.append(self.uri_bytes(image["uri"]))
        return out


def far(a, b, epsilon=EPSILON):
    """Why two lists of corner values differ by more than epsilon, or empty."""
    if len(a) != len(b):
        return f"{len(b)} corners, not {len(a)}"
    for i, (p, q) in enumerate(zip(a, b)):
        if len(p) != len(q) or any(abs(u - v) > epsilon for u, v in zip(p, q)):
            return f"corner {i} is {q}, not {p}"
    return ""


def outputs(convert, source, work, name):
    """The source written as GLB, as .gltf with its files beside and as embedded .gltf."""
    made = []
    for target, args in ((f"{name}.glb", []), (f"{name}.gltf", []),
                         (f"{name}_embedded.gltf", ["--gltf-embed"])):
        path = os.path.join(work, target)
        run(convert, *args, source, path)
        made.append(path)
    return made


def three_ds(path):
    """The mapping coordinates of a 3DS file's first mesh, per corner of its faces, and its
    first material's diffuse colour as glTF has it (in linear light)."""
    data = open(path, "rb").read()
    found = {}

    def walk(start, end):
        while start + 6 <= end:
            chunk, length = struct.unpack_from("<HI", data, start)
            body = start + 6
            if chunk in (0x4D4D, 0x3D3D, 0x4100, 0xAFFF):
                walk(body, start + length)
            elif chunk == 0xA020 and "diffuse" not in found:
                sub = struct.unpack_from("<H", data, body)[0]
                found["diffuse"] = (struct.unpack_from("<3f", data, body + 6) if sub == 0x10
                                    else tuple(b / 255 for b in data[body + 6:body + 9]))
            elif chunk == 0x4000:
                walk(data.index(b"\0", body) + 1, start + length)
            elif chunk == 0x4120 and "faces" not in found:
                n = struct.unpack_from("<H", data, body)[0]
                found["faces"] = [struct.unpack_from("<HHH", data, body + 2 + 8 * i)
                                  for i in range(n)]
            elif chunk == 0x4140 and "uvs" not in found:
                n = struct.unpack_from("<H", data, body)[0]
                found["uvs"] = [struct.unpack_from("<ff", data, body + 2 + 8 * i)
                                for i in range(n)]
            start += length

    walk(0, len(data))
    # glTF's v runs down the image: 1 - v, in float as the writer takes it.
    flip = lambda v: struct.unpack("<f", struct.pack("<f", 1.0 - v))[0]
    linear = lambda c: c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return ([(found["uvs"][i][0], flip(found["uvs"][i][1])) for f in found["faces"] for i in f],
            [linear(c) for c in found["diffuse"]])


def sphere(path, smooth, segments=8, rings=6):
    """A low-poly sphere as .gltf with its buffer embedded: each corner's normal the sphere's
    own direction (smooth) or its face's (flat, every triangle's corners apart)."""
    points = []
    for r in range(rings + 1):
        t = math.pi * r / rings
        for s in range(segments):
            p = 2 * math.pi * s / segments
            points.append((math.sin(t) * math.cos(p), math.cos(t), math.sin(t) * math.sin(p)))
    triangles = []
    for r in range(rings):
        for s in range(segments):
            a, b = r * segments + s, r * segments + (s + 1) % segments
            c, d = a + segments, b + segments
            if r > 0:
                triangles.append((a, b, c))
            if r < rings - 1:
                triangles.append((b, d, c))
    positions, normals = [], []
    for t in triangles:
        corners = [points[i] for i in t]
        e1 = [corners[1][k] - corners[0][k] for k in range(3)]
        e2 = [corners[2][k] - corners[0][k] for k in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
             e1[0] * e2[1] - e1[1] * e2[0])
        length = math.sqrt(sum(v * v for v in n))
        for c in corners:
            positions.append(c)
            normals.append(c if smooth else tuple(v / length for v in n))
    blob = b"".join(struct.pack("<3f", *p) for p in positions)
    blob += b"".join(struct.pack("<3f", *n) for n in normals)
    # Colours as normalized bytes, from the position.
    colors = [tuple(int(255 * (c + 1) / 2) for c in p) + (255,) for p in positions]
    blob += b"".join(struct.pack("<4B", *c) for c in colors)
    count = len(positions)
    doc = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}}]}],
        "buffers": [{"byteLength": len(blob), "uri": "data:application/octet-stream;base64," +
                     base64.b64encode(blob).decode()}],
        "bufferViews": [{"buffer": 0, "byteLength": 12 * count},
                        {"buffer": 0, "byteOffset": 12 * count, "byteLength": 12 * count},
                        {"buffer": 0, "byteOffset": 24 * count, "byteLength": 4 * count}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3",
                       "min": [min(p[k] for p in positions) for k in range(3)],
                       "max": [max(p[k] for p in positions) for k in range(3)]},
                      {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
                      {"bufferView": 2, "componentType": 5121, "normalized": True,
                       "count": count, "type": "VEC4"}],
    }
    json.dump(doc, open(path, "w"))


def factors(path):
    """A triangle of each material whose numbers must come back exactly."""
    blob = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    materials = [
        {"name": "blend", "alphaMode": "BLEND", "doubleSided": True,
         "emissiveFactor": [0.25, 0.5, 0.125],
         "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.1, 0.3, 0.5],
                                  "metallicFactor": 0.2, "roughnessFactor": 0.7}},
        {"name": "mask", "alphaMode": "MASK", "alphaCutoff": 0.3,
         "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.1, 0.3, 1.0]}},
    ]
    doc = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}], "materials": materials,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": i}
                                   for i in range(len(materials))]}],
        "buffers": [{"byteLength": len(blob), "uri": "data:application/octet-stream;base64," +
                     base64.b64encode(blob).decode()}],
        "bufferViews": [{"buffer": 0, "byteLength": len(blob)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
    }
    json.dump(doc, open(path, "w"))
    return materials


def main():
    convert, build, corpus, source_dir = sys.argv[1:5]
    if not corpus or not os.path.isdir(corpus):
        skip(f"no corpus folder '{corpus}'")
    validator = os.path.join(build, "gltf-validator")
    validator_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "validate-gltf.js")
    if not shutil.which("node") or run(os.path.join(source_dir, "scripts",
                                                    "install-gltf-validator.sh"),
                                       validator, check=False).returncode != 0:
        skip(f"node or the npm package gltf-validator could not be had in {validator}")
    if not shutil.which("assimp"):
        skip("assimp is not installed (Debian assimp-utils)")
    failures, written = [], []
    with tempfile.TemporaryDirectory() as work:
        # BoxTextured, from its .gltf and its .glb: the image's bytes and every corner's
        # texture coordinates.
        box = os.path.join(corpus, "gltf", "BoxTextured", "BoxTextured.gltf")
        logo = open(os.path.join(os.path.dirname(box), "CesiumLogoFlat.png"), "rb").read()
        want = Gltf(box).corners("TEXCOORD_0")
        for source, name in ((box, "box"), (os.path.join(corpus, "gltf", "BoxTextured.glb"),
                                            "boxglb")):
            for path in outputs(convert, source, work, name):
                written.append(path)
                got = Gltf(path)
                if got.images() != [logo]:
                    failures.append(f"{path}: the image is not the source's bytes")
                why = far(want, got.corners("TEXCOORD_0"))
                if why:
                    failures.append(f"{path}: texture coordinates: {why}")

        # The same, compressed by the formats' own tools: coordinates and normals within the
        # quantization's error (Draco's 10 and gltfpack's 12 bits; compared sorted, as the
        # tools reorder the corners), the image's bytes kept.
        compressed = {
            "draco": ["draco_transcoder", "-i", box, "-o"],
            "meshopt": ["gltfpack", "-c", "-i", box, "-o"],
            "quantized": ["gltfpack", "-i", box, "-o"],
        }
        source = Gltf(box)
        for kind, command in compressed.items():
            if not shutil.which(command[0]):
                print(f"not tried: {kind} ({command[0]} is not installed)")
                continue
            made = os.path.join(work, f"box_{kind}.glb")
            run(*command, made)
            path = os.path.join(work, f"box_{kind}_out.glb")
            run(convert, made, path)
            written.append(path)
            got = Gltf(path)
            if got.images() != Gltf(made).images(): # the tools may pad it
                failures.append(f"{path}: the image is not the compressed file's bytes")
            for attribute in ("TEXCOORD_0", "NORMAL"):
                why = far(sorted(source.corners(attribute)), sorted(got.corners(attribute)),
                          2.0 ** -7)
                if why:
                    failures.append(f"{path}: {attribute}: {why}")

        # The 3DS cube with the texture it names made beside it.
        cube_dir = os.path.join(work, "cube")
        os.mkdir(cube_dir)
        cube = os.path.join(cube_dir, "cube.3ds")
        shutil.copy(os.path.join(corpus, "3ds", "cube_with_diffuse_texture.3DS"), cube)
        open(os.path.join(cube_dir, "TEST.PNG"), "wb").write(logo)
        want, diffuse = three_ds(cube)
        for path in outputs(convert, cube, work, "cube"):
            written.append(path)
            got = Gltf(path)
            if got.images() != [logo]:
                failures.append(f"{path}: the texture is not TEST.PNG's bytes")
            factor = got.doc["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"]
            if far([diffuse], [factor[:3]]):
                failures.append(f"{path}: the diffuse colour is {factor}, not {diffuse}")
            why = far(want, got.corners("TEXCOORD_0"))
            if why:
                failures.append(f"{path}: mapping coordinates: {why}")

        # Flat and smooth spheres keep each corner's normal and colour.
        for smooth in (False, True):
            source = os.path.join(work, f"sphere_{'smooth' if smooth else 'flat'}.gltf")
            sphere(source, smooth)
            for path in outputs(convert, source, work, os.path.basename(source)[:-5] + "_out"):
                written.append(path)
                for attribute in ("NORMAL", "COLOR_0"):
                    why = far(Gltf(source).corners(attribute), Gltf(path).corners(attribute))
                    if why:
                        failures.append(f"{path}: {attribute}: {why}")

        # The material's numbers, exactly.
        source = os.path.join(work, "factors.gltf")
        materials = factors(source)
        for path in outputs(convert, source, work, "factors_out"):
            written.append(path)
            got = Gltf(path).doc["materials"]
            for want_m, got_m in zip(materials, got):
                for key in ("alphaMode", "alphaCutoff", "emissiveFactor"):
                    if want_m.get(key) != got_m.get(key):
                        failures.append(f"{path}: {want_m['name']} {key} is {got_m.get(key)}")
                if want_m.get("doubleSided", False) != got_m.get("doubleSided", False):
                    failures.append(f"{path}: {want_m['name']} doubleSided")
                for key, default in (("baseColorFactor", [1, 1, 1, 1]),
                                     ("metallicFactor", 1), ("roughnessFactor", 1)):
                    w = want_m["pbrMetallicRoughness"].get(key, default)
                    g = got_m["pbrMetallicRoughness"].get(key, default)
                    if w != g:
                        failures.append(f"{path}: {want_m['name']} {key} is {g}, not {w}")

        # Every corpus glTF written in each form, beside what the tests above wrote.
        for source in (box, os.path.join(corpus, "gltf", "BoxTextured.glb")):
            written += outputs(convert, source, work, "corpus_" + os.path.basename(source)[:-4])

        r = run("node", validator_script, validator, *written, check=False)
        if r.returncode != 0:
            failures.append("the validator reports errors or warnings:\n" + r.stdout + r.stderr)

        # assimp finds the textures and the texture coordinates in each textured GLB.
        for path in written:
            if not path.endswith(".glb") or "sphere" in path or "factors" in path:
                continue
            info = run("assimp", "info", path, check=False).stdout
            if "Textures (embed.):  1" not in info:
                failures.append(f"assimp info {path}: no embedded texture")
            obj = os.path.join(work, "assimp.obj")
            run("assimp", "export", path, obj, check=False)
            if not os.path.exists(obj) or not any(l.startswith("vt ") for l in open(obj)):
                failures.append(f"assimp export {path}: no texture coordinates")
            if os.path.exists(obj):
                os.remove(obj)
    for f in failures:
        print("FAILED:", f)
    print(f"{len(written)} files written, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
