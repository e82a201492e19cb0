"""Converting a whole tree of models on a Dask cluster.

    >>> from meshwright.dask import convert_tree
    >>> table = convert_tree("models/", "out/", to="glb", up="z")

or from a shell, with a scheduler and workers started as ``dask scheduler`` and
``dask worker tcp://HOST:8786`` on each machine:

    python3 -m meshwright.dask models/ out/ --to glb --scheduler tcp://HOST:8786

Each file is one task, large files first; each worker converts through the module (no
subprocess) and every output is written as one commit, so a worker that dies leaves no partial
file and Dask runs its task again elsewhere. A rerun skips outputs newer than their inputs.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from typing import Any, Iterable, Optional

import meshwright

__all__ = ["convert_tree", "plan_tree", "main"]

RESULTS_NAME = "meshwright-results.jsonl"


def _readable_extensions() -> set[str]:
    exts: set[str] = set()
    for fmt in meshwright.formats():
        if fmt["read"]:
            exts.update(e.lower() for e in fmt["extensions"])
    return exts


def plan_tree(src_dir: str, dst_dir: str, to: str) -> list[tuple[str, str, int]]:
    """(input, output, size) for every readable file under ``src_dir``, largest first; the
    output keeps the input's place in the tree, with ``to`` as its extension."""
    exts = _readable_extensions()
    jobs = []
    for top, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            stem, ext = os.path.splitext(name)
            if ext[1:].lower() not in exts:
                continue
            src = os.path.join(top, name)
            rel = os.path.relpath(src, src_dir)
            # The input's own extension stays in the name, so a.obj and a.stl do not collide.
            dst = os.path.join(dst_dir, os.path.dirname(rel), f"{stem}.{ext[1:].lower()}.{to}"
                               if _stem_taken(files, stem, name) else f"{stem}.{to}")
            jobs.append((src, dst, os.path.getsize(src)))
    jobs.sort(key=lambda j: (-j[2], j[0]))
    return jobs


def _stem_taken(files: Iterable[str], stem: str, name: str) -> bool:
    return any(other != name and os.path.splitext(other)[0] == stem for other in files)


def _up_to_date(src: str, dst: str) -> bool:
    try:
        return os.stat(dst).st_mtime_ns > os.stat(src).st_mtime_ns
    except FileNotFoundError:
        return False


def convert_one(src: str, dst: str, options: dict[str, Any]) -> dict[str, Any]:
    """Converts one file inside a worker; the row of the results table. Never raises for a
    model that fails: the failure is the row's status."""
    import warnings

    start = time.perf_counter()
    row: dict[str, Any] = {"path": src, "output": dst, "status": "converted", "message": "",
                           "seconds": 0.0, "triangles": 0}
    try:
        os.makedirs(os.path.dirname(dst) or ".", exist_ok=True)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            # Every option goes with the read; each write starts from them.
            model = meshwright.read(src, **options)
            row["triangles"] = int(model.triangles.shape[0])
            model.write(dst)
        if caught:
            row["message"] = "; ".join(str(w.message) for w in caught)
    except meshwright.MeshwrightError as error:
        row["status"] = "failed"
        row["message"] = str(error)
    row["seconds"] = round(time.perf_counter() - start, 6)
    return row


def convert_tree(src_dir: str | os.PathLike, dst_dir: str | os.PathLike, to: str = "glb",
                 client: Any = None, *, retries: int = 2, results: Optional[str] = None,
                 **options: Any) -> list[dict[str, Any]]:
    """Converts every model under ``src_dir`` into ``dst_dir`` as ``to``, one Dask task per
    file, and returns the results table (a row per file: ``path``, ``output``, ``status``
    (``converted``, ``failed`` or ``skipped``), ``message``, ``seconds``, ``triangles``),
    also written as JSON Lines to ``dst_dir/meshwright-results.jsonl`` (or ``results``).

    ``client`` is a ``distributed.Client``; without one a ``LocalCluster`` of this machine's
    cores is started for the call. Options are the converter's keyword options."""
    from distributed import Client, as_completed

    src_dir, dst_dir = os.fspath(src_dir), os.fspath(dst_dir)
    meshwright._arguments(options)  # a misspelt option fails here, not in every worker
    rows: list[dict[str, Any]] = []
    todo = []
    for src, dst, _size in plan_tree(src_dir, dst_dir, to):
        if _up_to_date(src, dst):
            rows.append({"path": src, "output": dst, "status": "skipped",
                         "message": "output newer than input", "seconds": 0.0,
                         "triangles": 0})
        else:
            todo.append((src, dst))
    own = client is None
    if own:
        client = Client(processes=True, dashboard_address=None)
    try:
        # Submitted and gathered in batches: one message per task each way costs more than
        # converting a small file.
        futures = client.map(convert_one, [src for src, _ in todo], [dst for _, dst in todo],
                             [options] * len(todo),
                             key=[f"meshwright-{i}-{src}" for i, (src, _) in enumerate(todo)],
                             retries=retries, pure=False)
        for future, result in as_completed(futures, with_results=True, raise_errors=False):
            if isinstance(result, dict):
                rows.append(result)
                continue
            # The task died more often than it may be retried.
            rows.append({"path": future.key.split("-", 2)[2], "output": "", "status": "failed",
                         "message": f"worker lost: {result!r}", "seconds": 0.0,
                         "triangles": 0})
    finally:
        if own:
            client.close()
    rows.sort(key=lambda r: r["path"])
    os.makedirs(dst_dir, exist_ok=True)
    table = results or os.path.join(dst_dir, RESULTS_NAME)
    with open(table + ".tmp", "w", encoding="utf-8") as out:
        for row in rows:
            out.write(json.dumps(row) + "\n")
    os.replace(table + ".tmp", table)
    return rows


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m meshwright.dask",
        description="Convert every model under SRC into DST on a Dask cluster.")
    parser.add_argument("src")
    parser.add_argument("dst")
    parser.add_argument("--to", default="glb", help="the output format (default glb)")
    parser.add_argument("--scheduler", help="address of a running scheduler, "
                        "tcp://HOST:PORT (default: a local cluster of this machine's cores)")
    parser.add_argument("--workers", type=int, help="local cluster: number of worker "
                        "processes")
    parser.add_argument("-o", "--option", action="append", default=[], metavar="NAME=VALUE",
                        help="a converter option, e.g. -o up=z -o smoothing_angle=30")
    args = parser.parse_args(argv)
    options: dict[str, Any] = {}
    for item in args.option:
        name, _, value = item.partition("=")
        options[name.replace("-", "_")] = True if value == "" else value
    from distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                     dashboard_address=None))
    try:
        rows = convert_tree(args.src, args.dst, to=args.to, client=client, **options)
    except (TypeError, meshwright.OptionError) as error:
        print(f"python3 -m meshwright.dask: {error}", file=sys.stderr)
        return 2
    finally:
        client.close()
    failed = [r for r in rows if r["status"] == "failed"]
    for row in failed:
        print(f"{row['path']}: {row['message']}", file=sys.stderr)
    counts = {s: sum(r["status"] == s for r in rows) for s in ("converted", "skipped", "failed")}
    print(f"{counts['converted']} converted, {counts['skipped']} skipped, "
          f"{counts['failed']} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
