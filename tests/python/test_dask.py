"""The whole-tree conversion on a real scheduler and worker processes, one of them killed."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

import pytest

import meshwright
from conftest import converter, corpus_models

distributed = pytest.importorskip("distributed")
from meshwright.dask import convert_tree  # noqa: E402

COPIES = 5  # of the corpus: over 200 files


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def tree(tmp_path, corpus):
    src = tmp_path / "src"
    for n in range(COPIES):
        for path in corpus_models(corpus):
            rel = path.relative_to(corpus)
            target = src / f"copy{n}" / rel
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(path, target)
            # What a model names beside it (materials, buffers, textures) comes along.
            for sibling in path.parent.iterdir():
                if sibling.is_file() and not (target.parent / sibling.name).exists():
                    shutil.copy(sibling, target.parent / sibling.name)
    return src


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and two workers as separate processes, as a user starts them by hand."""
    port = free_port()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    address = f"tcp://127.0.0.1:{port}"
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler",
                               "--host", "127.0.0.1", "--port", str(port),
                               "--dashboard-address", ":0", "--no-show"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    time.sleep(1)
    workers = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address,
                                 "--nthreads", "1", "--no-nanny", "--no-dashboard",
                                 "--local-directory", str(tmp_path / f"w{i}")],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for i in range(2)]
    procs += workers
    client = distributed.Client(address, timeout=30)
    client.wait_for_workers(2, timeout=60)
    yield client, workers
    client.close()
    for p in procs:
        p.kill()
        p.wait()


def test_a_tree_converts_on_two_workers_with_one_killed(tree, tmp_path, cluster):
    client, workers = cluster
    dst = tmp_path / "dst"
    rows = []

    # Kill one worker once the first outputs appear: its task is run again on the other.
    def killer():
        for _ in range(600):
            if dst.exists() and any(dst.rglob("*.glb")):
                workers[0].send_signal(signal.SIGKILL)
                return
            time.sleep(0.05)

    import threading
    t = threading.Thread(target=killer)
    t.start()
    rows = convert_tree(tree, dst, to="glb", client=client, retries=3)
    t.join()
    assert workers[0].poll() is not None, "the worker was not killed during the run"
    models = [p for p in tree.rglob("*") if p.is_file()
              and p.suffix[1:].lower() in {e for f in meshwright.formats() if f["read"]
                                           for e in f["extensions"]}]
    assert len(rows) == len(models) >= 200
    for row in rows:
        want = converter(row["path"], tmp_path / "want.glb", check=False)
        if want.returncode == 0:
            assert row["status"] == "converted", row
            assert open(row["output"], "rb").read() == (tmp_path / "want.glb").read_bytes()
        else:
            assert row["status"] == "failed", row
            assert not os.path.exists(row["output"]), row
    assert not [p for p in dst.rglob("*") if ".tmp" in p.name]
    table = [json.loads(line) for line in open(dst / "meshwright-results.jsonl")]
    assert sorted(r["path"] for r in table) == sorted(r["path"] for r in rows)

    again = convert_tree(tree, dst, to="glb", client=client)
    converted = [r for r in rows if r["status"] == "converted"]
    assert sum(r["status"] == "skipped" for r in again) == len(converted)


def test_the_command_line_form(tmp_path, corpus):
    src = tmp_path / "src"
    shutil.copytree(corpus / "raw", src)
    run = subprocess.run([sys.executable, "-m", "meshwright.dask", str(src), str(tmp_path / "d"),
                          "--to", "stl", "--workers", "2", "-o", "stl_ascii"],
                         capture_output=True, text=True, timeout=300)
    assert "converted" in run.stderr, run.stderr
    outputs = list((tmp_path / "d").rglob("*.stl"))
    assert outputs and all(p.read_bytes().startswith(b"solid") for p in outputs)
