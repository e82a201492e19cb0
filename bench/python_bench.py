#!/usr/bin/env python3
"""The Python module side by side with its peers, in one run on this machine:

  * meshwright.read of the 200,000-triangle torus OBJ to NumPy arrays, against Debian's
    python3-meshio (meshio.read of the same file) and the converter's own --info;
  * meshwright.dask.convert_tree of 400 corpus copies on a local cluster of 4 workers against 1.

    bench/python_bench.py BUILD [--runs 9] [--copies N]

BUILD is the build folder (its python/ and bin/). Medians of whole runs, the file in the page
cache; meshio and Dask rows are skipped, saying so, where those packages are missing.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def median_time(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def make_torus(folder):
    gen = os.path.join(ROOT, "..", "shared", "bench", "gen_meshes.py")
    if not os.path.exists(gen):
        sys.exit(f"python_bench.py: no {gen} to make the torus with")
    subprocess.run([sys.executable, gen, "--size", "large", "--formats", "obj", "--out", folder],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "torus_large.obj")


def read_rows(build, torus, runs):
    import meshwright

    convert = os.path.join(build, "bin", "meshwright-convert")
    rows = []

    def ours():
        m = meshwright.read(torus)
        assert m.triangles.shape[0] == 200000, m.triangles.shape
        m.positions

    rows.append(("meshwright.read → positions, triangles", median_time(ours, runs)))
    rows.append(("meshwright-convert --info (whole process)",
                 median_time(lambda: subprocess.run([convert, "--info", torus],
                                                    stdout=subprocess.DEVNULL, check=True),
                             runs)))
    try:
        import meshio
    except ImportError:
        print("meshio row skipped: python3-meshio is not installed")
    else:
        rows.append(("meshio.read", median_time(lambda: meshio.read(torus), runs)))
    return rows


def tree_rows(corpus, copies, workers_list):
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        print("Dask rows skipped: python3-distributed is not installed")
        return []
    from meshwright.dask import convert_tree, plan_tree

    rows = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "src")
        for n in range(copies):
            shutil.copytree(corpus, os.path.join(src, f"copy{n}"))
        files = len(plan_tree(src, work, "glb"))
        for workers in workers_list:
            dst = os.path.join(work, f"dst{workers}")
            with LocalCluster(n_workers=workers, threads_per_worker=1,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                start = time.perf_counter()
                table = convert_tree(src, dst, to="glb", client=client)
                seconds = time.perf_counter() - start
            assert len(table) == files
            rows.append((workers, files, seconds, files / seconds))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--copies", type=int, default=0,
                        help="corpus copies for the tree rows (default: enough for 400 files)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(build, "python")
    print(f"{os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as folder:
        torus = make_torus(folder)
        rows = read_rows(build, torus, args.runs)
    print("\n| 200,000-triangle torus OBJ | median s | / meshwright.read |")
    print("|---|---:|---:|")
    ours = rows[0][1]
    for name, seconds in rows:
        print(f"| {name} | {seconds:.4f} | {seconds / ours:.2f} |")
    corpus = os.path.join(ROOT, "..", "shared", "corpus")
    if os.path.isdir(corpus):
        import meshwright
        exts = {e for f in meshwright.formats() if f["read"] for e in f["extensions"]}
        per_copy = sum(1 for top, _, files in os.walk(corpus) for f in files
                       if os.path.splitext(f)[1][1:].lower() in exts)
        copies = args.copies or -(-400 // per_copy)
        trows = tree_rows(corpus, copies, [1, 4])
        if trows:
            print("\n| convert_tree, corpus copies → glb | files | s | files/s | × 1 worker |")
            print("|---|---:|---:|---:|---:|")
            base = trows[0][3]
            for workers, files, seconds, rate in trows:
                print(f"| {workers} worker{'s' if workers > 1 else ''} | {files} | "
                      f"{seconds:.2f} | {rate:.1f} | {rate / base:.2f} |")
    else:
        print(f"tree rows skipped: no corpus at {corpus}")


if __name__ == "__main__":
    main()
