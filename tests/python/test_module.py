"""The module from a real interpreter, against the converter's own answers."""

import concurrent.futures
import json
import os
import warnings

import numpy as np
import pytest

import meshwright
from conftest import SAMPLE, converter, corpus_models


def raw_triangles(path):
    """The triangles of a RAW file as (t, 3, 3), group-name lines left out."""
    rows = []
    for line in open(path):
        fields = line.split()
        if len(fields) == 9:
            rows.append([float(v) for v in fields])
    return np.array(rows).reshape(-1, 3, 3)


def test_read_gives_what_the_converter_writes(tmp_path):
    model = meshwright.read(SAMPLE)
    assert model.positions.dtype == np.float32 and model.positions.shape[1] == 3
    assert model.triangles.dtype == np.uint32 and model.triangles.shape[1] == 3
    assert not model.positions.flags.writeable
    converter(SAMPLE, tmp_path / "house.raw")
    expected = raw_triangles(tmp_path / "house.raw")
    got = model.positions[model.triangles]
    np.testing.assert_allclose(got, expected, atol=5e-6)
    assert [g["name"] for g in model.groups] == ["Walls", "Roof"]
    assert sum(g["triangles"][1] - g["triangles"][0] for g in model.groups) == len(got)
    assert model.info() == json.loads(converter("--info", "--json", SAMPLE).stdout)


@pytest.mark.parametrize("options, args", [
    ({"up": "z"}, ["--up", "z"]),                                   # a choice
    ({"rotate": (90, 0, 45)}, ["--rotate", "90,0,45"]),             # numbers
    ({"mirror": "x", "scale": 2.5}, ["--mirror", "x", "--scale", "2.5"]),
    ({"smooth_all": True, "smoothing_angle": 30}, ["--smooth-all", "--smoothing-angle", "30"]),
    ({"groups": {"Roof": {"color": "Blue", "smooth": True}, "Wal*": {"rename": "Sides"}}},
     ["--group", "Roof", "--color", "Blue", "--smooth", "--group", "Wal*", "--rename", "Sides"]),
])
def test_every_option_kind_reads_as_on_the_command_line(tmp_path, options, args):
    meshwright.read(SAMPLE, **options).write(tmp_path / "module.pov")
    converter(*args, SAMPLE, tmp_path / "converter.pov")
    assert (tmp_path / "module.pov").read_bytes() == (tmp_path / "converter.pov").read_bytes()


@pytest.mark.parametrize("name, options", [
    ("out.stl", {"stl_ascii": True}),
    ("out.ply", {}),
    ("out.glb", {}),
    ("out.gltf", {"gltf_embed": True}),
    ("out.obj", {}),
    ("out.pov", {"sky": 1, "floor": 2}),
    ("out.dat", {"format": "tpo"}),
])
def test_write_and_convert_give_the_converters_bytes(tmp_path, name, options):
    args = []
    for key, value in options.items():
        if key == "format":
            args += ["--as", value]
        elif value is True:
            args.append("--" + key.replace("_", "-"))
        else:
            args += ["--" + key.replace("_", "-"), str(value)]
    converter(*args, SAMPLE, tmp_path / ("c-" + name))
    meshwright.read(SAMPLE).write(tmp_path / ("w-" + name), **options)
    meshwright.convert(SAMPLE, tmp_path / ("v-" + name), **options)
    def written(prefix):
        # An OBJ names its material library after itself: that name aside, and the library too.
        data = (tmp_path / (prefix + name)).read_bytes()
        library = tmp_path / (prefix + name.rsplit(".", 1)[0] + ".mtl")
        if not name.endswith(".obj"):
            return data
        return (data.replace(b"mtllib " + library.name.encode(), b"mtllib -", 1),
                library.read_bytes())
    want = written("c-")
    assert written("w-") == want
    assert written("v-") == want


def test_options_are_checked_by_the_converters_table(tmp_path):
    with pytest.raises(TypeError, match="smoothing_angle"):
        meshwright.read(SAMPLE, smoothing_angel=30)
    with pytest.raises(meshwright.OptionError, match="--smoothing-angle"):
        meshwright.read(SAMPLE, smoothing_angle=400)
    with pytest.raises(meshwright.OptionError, match="selects no group"):
        meshwright.read(SAMPLE, groups={"Nothing": {"color": "Red"}})
    names = {o["keyword"] for o in meshwright.options()}
    assert {"up", "smoothing_angle", "stl_ascii", "scale"} <= names
    assert any(f["name"] == "raw" and f["read"] and f["write"] for f in meshwright.formats())


def test_errors_name_the_file_and_line(tmp_path):
    bad = tmp_path / "bad.obj"
    bad.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n")
    with pytest.raises(meshwright.ReadError) as caught:
        meshwright.read(bad)
    assert caught.value.path == str(bad) and caught.value.line == 5
    said = converter(bad, tmp_path / "x.pov", check=False).stderr.splitlines()[0]
    assert str(caught.value) == "meshwright:" + said.split(":", 1)[1]
    with pytest.raises(meshwright.ReadError) as missing:
        meshwright.read(tmp_path / "none.raw")
    assert isinstance(missing.value, FileNotFoundError) and missing.value.path.endswith("none.raw")
    model = meshwright.read(SAMPLE)
    with pytest.raises(meshwright.WriteError) as failed:
        model.write(tmp_path / "no-such-folder" / "out.stl")
    assert isinstance(failed.value, OSError) and failed.value.errno
    assert not (tmp_path / "no-such-folder").exists()


def test_notices_are_warnings(tmp_path):
    obj = tmp_path / "lost.obj"
    obj.write_text("mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        model = meshwright.read(obj)
    assert model.triangles.shape == (1, 3)
    assert any("missing.mtl" in str(w.message) for w in caught)
    assert all(issubclass(w.category, meshwright.MeshwrightWarning) for w in caught)


def test_from_arrays_round_trip(tmp_path):
    positions = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=np.float64)
    triangles = np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]])
    model = meshwright.from_arrays(positions, triangles,
                                   groups=[{"name": "Base", "triangles": (0, 1), "color": "Blue"},
                                           {"name": "Sides", "triangles": (1, 4)}])
    model.write(tmp_path / "t.stl")
    back = meshwright.read(tmp_path / "t.stl")
    assert back.triangles.shape == (4, 3)
    # Written at the arrays' size, centred as every model is written.
    centre = (positions.min(0) + positions.max(0)) / 2
    np.testing.assert_allclose(np.sort(back.positions, axis=0),
                               np.sort(positions - centre, axis=0), atol=1e-6)
    assert [g["name"] for g in model.groups] == ["Base", "Sides"]
    assert model.groups[0]["color"] == "Blue"
    with pytest.raises(ValueError, match="outside"):
        meshwright.from_arrays(positions, [[0, 1, 9]])


def test_threads_convert_side_by_side(tmp_path, corpus):
    models = corpus_models(corpus)[:24]

    def one(path):
        try:
            m = meshwright.read(path)
        except meshwright.ReadError as error:
            return path, str(error)
        return path, (m.positions.copy(), m.triangles.copy())

    serial = dict(map(one, models))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        parallel = dict(pool.map(one, models))
    for path in models:
        a, b = serial[path], parallel[path]
        if isinstance(a, str):
            assert a == b
        else:
            np.testing.assert_array_equal(a[0], b[0])
            np.testing.assert_array_equal(a[1], b[1])


def test_every_corpus_model_reads_as_the_converter_writes_raw(tmp_path, corpus):
    for path in corpus_models(corpus):
        out = tmp_path / (path.name + ".raw")
        run = converter(path, out, check=False)
        try:
            model = meshwright.read(path)
        except meshwright.ReadError as error:
            assert run.returncode == 1, path
            assert str(error).split(":", 1)[1] in run.stderr, path
            continue
        assert run.returncode == 0, (path, run.stderr)
        np.testing.assert_allclose(model.positions[model.triangles], raw_triangles(out),
                                   atol=5e-6 * max(1.0, float(np.abs(model.positions).max())),
                                   err_msg=str(path))


def test_a_write_of_a_kept_model_says_why_it_failed(tmp_path):
    # The write's messages are its own, not those of the read that made the model.
    open_mesh = tmp_path / "open.obj"
    open_mesh.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    model = meshwright.read(open_mesh)
    for _ in range(2):
        with pytest.raises(meshwright.WriteError, match="not closed"):
            model.write(tmp_path / "open.stl", check=True)
