#!/usr/bin/env python3
"""Drawings written by ezdxf in every release it writes (R12, R2000, R2007, R2013, R2018), each
converted to glTF: the triangles their entities give, and every vertex where ezdxf's own
entity-to-drawing transform puts it (within 1e-6 of the drawing's size). The same drawing
written as binary DXF converts to the same bytes as its text form.
    ezdxf-drawings.py CONVERTER
Exits 77 (skipped) with its reason where ezdxf (Debian python3-ezdxf) is missing."""
import base64
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

try:
    import ezdxf
    from ezdxf.math import OCS, bulge_to_arc
except ImportError:
    # Debian's module sits with Debian's interpreter, which another python3 on the path lacks.
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("skipped: ezdxf is not installed (Debian python3-ezdxf)")
    sys.exit(77)

convert = os.path.abspath(sys.argv[1])
RELEASES = ["R12", "R2000", "R2007", "R2013", "R2018"]
TOLERANCE = 1e-6
failures = []


def fail(case, text):
    failures.append("%s: %s" % (case, text))


# What a drawing should give: its triangles, the points every vertex must be one of (and every
# one of which must be there), and the arcs a vertex may lie on instead: (ocs, z levels,
# centre, radius). `floor` is (ocs, z, area) for an outline whose filled area is checked.
class Expected:
    def __init__(self):
        self.triangles = 0
        self.points = []
        self.arcs = []
        self.floors = []


# The converter's help: arcs are drawn in segments no farther than this part of their radius
# from the true arc.
ARC_TOLERANCE = 1e-3


def outline(expected, ocs, corners, elevation, height, bulges=None, closed=True):
    """A 2D outline, extruded: 2n walls, n - 2 triangles of floor and of roof, n counting the
    points that arcs add."""
    n = len(corners)
    points = n + sum(math.ceil(abs(4 * math.atan(b)) / (2 * math.acos(1 - ARC_TOLERANCE))) - 1
                     for b in bulges or [] if b)
    expected.triangles += 2 * points + 2 * (points - 2)
    for z in (elevation, elevation + height):
        expected.points += [tuple(ocs.to_wcs((x, y, z))) for x, y in corners]
    if bulges:
        area = bound = 0.0
        for i in range(n):
            (x0, y0), (x1, y1) = corners[i], corners[(i + 1) % n]
            area += (x0 * y1 - x1 * y0) / 2
            b = bulges[i] if (i + 1 < n or closed) else 0
            if b:
                centre, _, _, radius = bulge_to_arc((x0, y0), (x1, y1), b)
                expected.arcs.append((ocs, (elevation, elevation + height), centre, radius))
                theta = abs(4 * math.atan(b))
                area += math.copysign(radius * radius / 2 * (theta - math.sin(theta)), b)
                bound += radius * theta * ARC_TOLERANCE * radius  # the arc's length by its sagitta
        expected.floors.append((ocs, elevation, corners, area, bound))


SQUARE = [(0, 0), (4, 0), (4, 4), (0, 4)]
PENTAGON = [(10, 0), (14, 1), (15, 4), (12, 6), (9, 3)]


def lwpolylines(msp, e):
    """Open, closed, with inward bulges, with thickness and elevation."""
    ocs = OCS((0, 0, 1))
    msp.add_lwpolyline(SQUARE)
    outline(e, ocs, SQUARE, 0, 1)
    msp.add_lwpolyline(PENTAGON, close=True, dxfattribs={"layer": "CLOSED"})
    outline(e, ocs, PENTAGON, 0, 1)
    bulges = [-0.3, 0, -0.5, -0.2]  # the last on the closing segment
    shifted = [(x + 30, y) for x, y in SQUARE]
    msp.add_lwpolyline([(x, y, 0, 0, b) for (x, y), b in zip(shifted, bulges)], format="xyseb",
                       close=True, dxfattribs={"layer": "ARCS"})
    outline(e, ocs, shifted, 0, 1, bulges)
    raised = [(x, y + 10) for x, y in SQUARE]
    msp.add_lwpolyline(raised, close=True,
                       dxfattribs={"layer": "THICK", "thickness": 2.5, "elevation": 3})
    outline(e, ocs, raised, 3, 2.5)


def mesh_cube(msp, e):
    """A MESH cube of six quadrilaterals, a subdivision level asked for (the cage is read)."""
    corners = [(x, y, z) for z in (0, 2) for y in (0, 2) for x in (0, 2)]
    mesh = msp.add_mesh(dxfattribs={"subdivision_levels": 1})
    with mesh.edit_data() as data:
        data.vertices = corners
        data.faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2),
                      (1, 3, 7, 5)]
    e.triangles += 12
    e.points += corners


def polylines(msp, e):
    """A flag-129 outline, a curve-fit one (its fit vertices on the outline) and a spline-fit
    one (its frame's control points left out)."""
    ocs = OCS((0, 0, 1))
    p = msp.add_polyline2d(SQUARE, dxfattribs={"layer": "P129"})
    p.dxf.flags = 129
    outline(e, ocs, SQUARE, 0, 1)
    curve = msp.add_polyline2d([], dxfattribs={"layer": "CURVE"})
    curve.dxf.flags = 1 | 2
    fitted = [(10, 0), (12, -0.5), (14, 0), (14.5, 2), (14, 4), (10, 4)]
    for i, point in enumerate(fitted):
        curve.append_vertex(point, dxfattribs={"flags": 1 if i in (1, 3) else 2})
    outline(e, ocs, fitted, 0, 1)
    spline = msp.add_polyline2d([], dxfattribs={"layer": "SPLINE"})
    spline.dxf.flags = 4
    for point in [(19, -1), (25, -1), (25, 5), (19, 5)]:
        spline.append_vertex(point, dxfattribs={"flags": 16})
    drawn = [(20, 0), (22, -0.2), (24, 0), (24.2, 2), (24, 4), (20, 4)]
    for point in drawn:
        spline.append_vertex(point, dxfattribs={"flags": 8})
    outline(e, ocs, drawn, 0, 1)


def planes(msp, e, lw):
    """Outlines on planes with extrusion (0, 0.6, 0.8) and (1, 0, 0), at an elevation."""
    for k, normal in enumerate([(0, 0.6, 0.8), (1, 0, 0)]):
        ocs = OCS(normal)
        corners = [(x + 6 * k, y) for x, y in SQUARE]
        p = msp.add_polyline2d(corners, dxfattribs={"layer": "POLY%d" % k, "extrusion": normal})
        p.dxf.elevation = (0, 0, 2)
        outline(e, ocs, corners, 2, 1)
        if lw:
            corners = [(x + 6 * k, y + 8) for x, y in SQUARE]
            msp.add_lwpolyline(corners, close=True,
                               dxfattribs={"layer": "LW%d" % k, "extrusion": normal,
                                           "elevation": -1.5, "thickness": 0.5})
            outline(e, ocs, corners, -1.5, 0.5)


def blocks(msp, e, lw):
    """Outlines in a block, placed by an INSERT turned, scaled and tilted: where ezdxf's own
    exploded copies put them, their walls scaled with the block."""
    doc = msp.doc
    panel = doc.blocks.new("PANEL")
    panel.add_polyline2d([(5, 0), (7, 0), (7, 2)], close=True)
    if lw:
        panel.add_lwpolyline(SQUARE, close=True)
    insert = msp.add_blockref("PANEL", (40, 5, 1),
                              dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2, "rotation": 30,
                                          "extrusion": (0, 0.6, 0.8)})
    for copy in insert.virtual_entities():
        ocs = OCS(copy.dxf.extrusion)
        if copy.dxftype() == "LWPOLYLINE":
            corners, elevation = [tuple(p) for p in copy.get_points("xy")], copy.dxf.elevation
        else:
            corners = [tuple(v.dxf.location)[:2] for v in copy.vertices]
            elevation = copy.dxf.elevation[2]
        outline(e, ocs, corners, elevation, 2)


def mixed(msp, e, lw):
    """For the binary form: faces, polylines, planes and, from R2000, lightweight ones."""
    face = [(0, 0, 9), (1, 0, 9), (1, 1, 9), (0, 1, 9)]
    msp.add_3dface(face, dxfattribs={"color": 3})
    e.triangles += 2
    e.points += face
    polylines(msp, e)
    planes(msp, e, lw)
    if lw:
        lwpolylines(msp, e)


def read_gltf(path):
    """Every triangle's three corners, from each primitive's positions and indices."""
    with open(path) as f:
        gltf = json.load(f)
    data = base64.b64decode(gltf["buffers"][0]["uri"].split(",", 1)[1])

    def accessor(index):
        a = gltf["accessors"][index]
        view = gltf["bufferViews"][a["bufferView"]]
        offset = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        width = {"SCALAR": 1, "VEC3": 3}[a["type"]]
        form = {5126: "f", 5123: "H", 5125: "I"}[a["componentType"]]
        values = struct.unpack_from("<%d%s" % (a["count"] * width, form), data, offset)
        return [values[i:i + width] for i in range(0, len(values), width)]

    triangles = []
    for mesh in gltf["meshes"]:
        for primitive in mesh["primitives"]:
            positions = accessor(primitive["attributes"]["POSITION"])
            indices = [i[0] for i in accessor(primitive["indices"])]
            for i in range(0, len(indices), 3):
                triangles.append([positions[k] for k in indices[i:i + 3]])
    return triangles


def middle(points):
    return [(min(p[i] for p in points) + max(p[i] for p in points)) / 2 for i in range(3)]


def check(case, path, e):
    out = path[:-4] + ".gltf"
    run = subprocess.run([convert, "--gltf-embed", path, out], capture_output=True, text=True)
    if run.returncode != 0:
        return fail(case, "exit %d: %s" % (run.returncode, run.stderr.strip()))
    triangles = read_gltf(out)
    if len(triangles) != e.triangles:
        fail(case, "%d triangles, not %d" % (len(triangles), e.triangles))
    ours = [tuple(c) for t in triangles for c in t]
    # The converter centres the model; inward arcs keep the range the corners give.
    centre, expected_centre = middle(ours), middle(e.points)
    ours = [tuple(c[i] - centre[i] + expected_centre[i] for i in range(3)) for c in ours]
    low = [min(p[i] for p in e.points) for i in range(3)]
    high = [max(p[i] for p in e.points) for i in range(3)]
    size = max(math.dist(low, high), 1.0)
    tolerance = TOLERANCE * size

    def on_arc(p):
        for ocs, levels, arc_centre, radius in e.arcs:
            q = ocs.from_wcs(p)  # into the outline's own plane
            if (any(abs(q[2] - z) <= tolerance for z in levels) and
                    abs(math.dist((q[0], q[1]), arc_centre) - radius) <= 10 * tolerance):
                return True
        return False

    def near(p, points):
        return any(math.dist(p, q) <= tolerance for q in points)

    unique = list(set(ours))
    for p in e.points:
        if not near(p, unique):
            fail(case, "no vertex at %s" % (tuple(round(x, 6) for x in p),))
    stray = [p for p in unique if not near(p, e.points) and not on_arc(p)]
    for p in stray[:5]:
        fail(case, "a vertex at %s, where the drawing has none" % (tuple(round(x, 6) for x in p),))
    for ocs, z, corners, area, bound in e.floors:
        floor = 0.0
        x0, x1 = min(c[0] for c in corners), max(c[0] for c in corners)
        y0, y1 = min(c[1] for c in corners), max(c[1] for c in corners)
        for t in triangles:
            q = [ocs.from_wcs(tuple(c[i] - centre[i] + expected_centre[i] for i in range(3)))
                 for c in t]
            if all(abs(c[2] - z) <= tolerance and x0 - tolerance <= c[0] <= x1 + tolerance and
                   y0 - tolerance <= c[1] <= y1 + tolerance for c in q):
                floor += abs((q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) -
                             (q[2][0] - q[0][0]) * (q[1][1] - q[0][1])) / 2
        if abs(floor - area) > bound:
            fail(case, "a floor of %.6f where the arcs enclose %.6f" % (floor, area))


DRAWINGS = [
    ("lwpolylines", "R2000", lambda msp, e, lw: lwpolylines(msp, e)),
    ("mesh-cube", "R2000", lambda msp, e, lw: mesh_cube(msp, e)),
    ("polylines", "R12", lambda msp, e, lw: polylines(msp, e)),
    ("planes", "R12", planes),
    ("blocks", "R12", blocks),
]

with tempfile.TemporaryDirectory() as work:
    checked = 0
    for release in RELEASES:
        lw = release != "R12"
        for name, first, build in DRAWINGS:
            if RELEASES.index(release) < RELEASES.index(first):
                continue  # the release has no such entity
            doc = ezdxf.new(release)
            e = Expected()
            build(doc.modelspace(), e, lw)
            path = os.path.join(work, "%s-%s.dxf" % (name, release))
            doc.saveas(path)
            check("%s %s" % (name, release), path, e)
            checked += 1
        doc = ezdxf.new(release)
        e = Expected()
        mixed(doc.modelspace(), e, lw)
        for form in ("text", "bin"):
            os.makedirs(os.path.join(work, form), exist_ok=True)
            doc.saveas(os.path.join(work, form, "mixed.dxf"), fmt=("bin" if form == "bin" else "asc"))
        check("mixed %s" % release, os.path.join(work, "bin", "mixed.dxf"), e)
        written = []
        for form in ("text", "bin"):
            folder = os.path.join(work, form)
            subprocess.run([convert, "mixed.dxf", "mixed.pov"], cwd=folder, capture_output=True)
            with open(os.path.join(folder, "mixed.pov"), "rb") as f:
                written.append(f.read())
        if written[0] != written[1]:
            fail("mixed %s" % release, "the binary form converts to other bytes than the text")
        checked += 2

for f in failures:
    print("FAILED:", f)
print("%d drawings checked, %d failures" % (checked, len(failures)))
sys.exit(1 if failures else 0)
