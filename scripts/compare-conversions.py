#!/usr/bin/env python3
"""Runs two builds of meshwright-convert over the same conversions and reports every one whose
exit status, standard output, standard error or written files differ, byte for byte.

For a change that must leave what users see as it was (a reshaping of the code): build the
commit before it in a folder of its own, then

    scripts/compare-conversions.py OLD/bin/meshwright-convert build/bin/meshwright-convert

Every model of the corpus (../shared/corpus by default) is written with every writer, then
again with each option variant below for the writers it concerns; standard input and output,
--info, pictures and the batch form are compared too. Each run happens in a folder of its own
with the same relative output names, so messages naming them compare equal. Exit 0 when
nothing differs.

A change that keeps the old output only under an option is compared with that option given to
the new build alone, and one that changes some writers' output with the others:

    scripts/compare-conversions.py OLD NEW --new-args="--attributes off"
    scripts/compare-conversions.py OLD NEW --only pov,inc,dxf,asc,nff,psb,raw,tpo
"""
import argparse
import concurrent.futures
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
READ = ("geo", "dxf", "3ds", "nff", "raw", "tpo", "obj", "stl", "ply", "gltf", "glb", "3mf")
WRITE = ("pov", "inc", "dxf", "asc", "nff", "psb", "raw", "tpo", "obj", "stl", "ply", "gltf",
         "glb")
ALL = WRITE

# Options and the writers they are compared with.
VARIANTS = [
    (["--partial"], ALL),
    (["--no-extrude"], ("pov", "raw", "obj")),
    (["--extrusion-amount", "2.5"], ("raw", "obj")),
    (["--smoothing-angle", "30"], ("pov", "inc", "nff", "gltf")),
    (["--reverse-normals"], ("pov", "nff", "glb")),
    (["--nff-solids", "0"], ("raw", "pov")),
    (["--nff-solids", "5"], ("raw", "obj")),
    (["--obj-materials", "off"], ("pov", "ply")),
    (["--dxf-blocks", "in-place"], ("raw", "obj")),
    (["--up", "z"], ("raw", "stl", "glb")),
    (["--rotate", "10,20,30"], ("pov", "raw", "ply")),
    (["--mirror", "x", "--mirror", "z"], ("pov", "obj", "stl")),
    (["--smooth-all"], ("pov", "inc", "nff", "gltf", "glb")),
    (["--scale", "2"], ALL),
    (["--no-raw-groups"], ("raw",)),
    (["--stl-ascii"], ("stl",)),
    (["--ply-ascii"], ("ply",)),
    (["--gltf-embed"], ("gltf",)),
    (["--sky", "3", "--floor", "2"], ("pov",)),
    (["--sky", "1", "--floor", "4", "--floor-offset", "-1"], ("pov",)),
    (["--group", "*", "--color", "Blue", "--smooth"], ("pov", "ply", "gltf")),
    (["--info"], ("raw",)),
    (["-v"], ("pov", "stl")),
    (["--keep-position"], ("raw", "stl", "ply", "glb")),
    (["--pov-left-handed"], ("pov", "inc")),
]


def corpus_models(corpus):
    found = []
    for top, _, files in os.walk(corpus):
        for name in sorted(files):
            if name.lower().endswith(READ):
                found.append(os.path.join(top, name))
    return sorted(found)


def cases(models, only=None):
    """(label, argv after the program, standard input path or None). With `only`, the
    conversions to those writers alone."""
    out = []
    chosen = lambda writer: only is None or writer in only
    for model in models:
        for writer in WRITE:
            if chosen(writer):
                out.append((f"{model} -> {writer}", [model, "out." + writer], None))
        for options, writers in VARIANTS:
            for writer in writers:
                if chosen(writer):
                    out.append((f"{model} -> {writer} {' '.join(options)}",
                                options + [model, "out." + writer], None))
        if only is not None:
            continue
        out.append((f"{model} --info --json", ["--info", "--json", model], None))
        out.append((f"{model} -> png", ["--as", "png", "--size", "160x120", model, "out.png"],
                    None))
        out.append((f"{model} --thumbnail", ["--thumbnail", "64", model, "thumb.png"], None))
        extension = model.rsplit(".", 1)[-1].lower()
        if extension in READ:
            out.append((f"{model} stdin -> stdout raw",
                        ["--from", extension, "--as", "raw", "-", "-"], model))
    return out


def run(program, argv, stdin_path, folder):
    os.makedirs(folder)
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        done = subprocess.run([program] + argv, cwd=folder, stdin=stdin, capture_output=True,
                              timeout=300)
    finally:
        if stdin_path:
            stdin.close()
    return done.returncode, done.stdout, done.stderr


def differ(a, b):
    """What differs between two run folders' files, or an empty list."""
    faults = []
    comparison = filecmp.dircmp(a, b)
    for name in comparison.left_only + comparison.right_only:
        faults.append(f"only in one: {name}")
    for name in comparison.common_files:
        if not filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False):
            faults.append(f"{name} differs")
    return faults


def compare(old, new, case, scratch, number, new_args=()):
    label, argv, stdin_path = case
    a = os.path.join(scratch, "old", str(number))
    b = os.path.join(scratch, "new", str(number))
    old_result = run(old, argv, stdin_path, a)
    new_result = run(new, list(new_args) + argv, stdin_path, b)
    faults = []
    for what, x, y in zip(("exit status", "standard output", "standard error"), old_result,
                          new_result):
        if x != y:
            faults.append(f"{what}: {x!r:.300} vs {y!r:.300}")
    faults += differ(a, b)
    shutil.rmtree(a, ignore_errors=True)
    shutil.rmtree(b, ignore_errors=True)
    return label, old_result[0], faults


def batch(old, new, models, scratch, new_args=(), only=None):
    """The --to form over every model, into one folder each."""
    faults = []
    for writer in ("raw", "gltf"):
        if only is not None and writer not in only:
            continue
        folders = []
        for side, program in (("old", old), ("new", new)):
            folder = os.path.join(scratch, side, "batch-" + writer)
            os.makedirs(folder)
            extra = list(new_args) if side == "new" else []
            done = subprocess.run([program] + extra +
                                  ["--to", writer, "-j", "2", "--output-dir", folder] +
                                  models, cwd=folder, capture_output=True, timeout=600)
            folders.append((folder, done.returncode, done.stdout,
                            done.stderr.replace(folder.encode(), b"DIR")))
        (a, *ra), (b, *rb) = folders
        if ra != rb:
            faults.append(f"batch --to {writer}: status or messages differ")
        faults += [f"batch --to {writer}: {f}" for f in differ(a, b)]
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"))
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("--new-args", default="",
                        help="options given to the new build alone, before the others")
    parser.add_argument("--only", default=None,
                        help="compare the conversions to these writers alone (comma-separated)")
    args = parser.parse_args()
    args.old, args.new = os.path.abspath(args.old), os.path.abspath(args.new)
    new_args = args.new_args.split()
    only = set(args.only.split(",")) if args.only else None
    models = corpus_models(args.corpus)
    if not models:
        print(f"no models under {args.corpus}", file=sys.stderr)
        return 1
    all_cases = cases(models, only)
    scratch = tempfile.mkdtemp(prefix="mw-compare-")
    failures = 0
    statuses = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(compare, args.old, args.new, case, scratch, n, new_args)
                       for n, case in enumerate(all_cases)]
            for future in concurrent.futures.as_completed(futures):
                label, status, faults = future.result()
                statuses[status] = statuses.get(status, 0) + 1
                if faults:
                    failures += 1
                    print(f"DIFFERS {label}")
                    for fault in faults:
                        print(f"    {fault}")
        batch_faults = batch(args.old, args.new, models, scratch, new_args, only)
        for fault in batch_faults:
            print(f"DIFFERS {fault}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    shown = ", ".join(f"{n} with exit {s}" for s, n in sorted(statuses.items()))
    print(f"{len(all_cases)} conversions of {len(models)} models compared ({shown}), "
          f"and the batch form: {failures + len(batch_faults)} differ")
    return 1 if failures or batch_faults else 0


if __name__ == "__main__":
    sys.exit(main())
