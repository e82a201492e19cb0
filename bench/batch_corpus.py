#!/usr/bin/env python3
"""Times one converter run over the whole shared corpus, every model to POV-Ray with --to pov,
on one worker thread and on one per core, run alternately. Benchmarks only: no test depends
on this.

Usage: bench/batch_corpus.py [--build DIR] [--runs N] [--corpus DIR]
The corpus is copied to a scratch folder first, so each output lands beside its input.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=os.path.join(root, "build"))
parser.add_argument("--runs", type=int, default=7)
parser.add_argument("--corpus", default=os.environ.get(
    "MESHWRIGHT_CORPUS_DIR", os.path.join(root, "..", "shared", "corpus")))
args = parser.parse_args()
if not os.path.isdir(args.corpus):
    sys.exit("no corpus: %s not found; set MESHWRIGHT_CORPUS_DIR to its folder" % args.corpus)

convert = os.path.join(args.build, "bin", "meshwright-convert")
completion = os.path.join(args.build, "share", "bash-completion", "completions",
                          "meshwright-convert")
# The formats the converter reads, as its completion offers them after --from.
readers = re.search(r"--from\)\n\s*COMPREPLY=\(\$\(compgen -W '([^']*)'",
                    open(completion).read()).group(1).split()

scratch = os.path.join(args.build, "bench-work", "corpus")
shutil.rmtree(scratch, ignore_errors=True)
shutil.copytree(args.corpus, scratch)
inputs = sorted(os.path.join(folder, name)
                for folder, _, names in os.walk(scratch) for name in names
                if name[-3:].lower() in readers)
cores = os.cpu_count() or 1


def run(jobs):
    start = time.perf_counter()
    subprocess.run([convert, "--quiet", "--to", "pov", "-j", str(jobs)] + inputs,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


times = {1: [], cores: []}
run(cores)  # warm the page cache
for _ in range(args.runs):
    for jobs in times:
        times[jobs].append(run(jobs))
summary = subprocess.run([convert, "--quiet", "--to", "pov"] + inputs,
                         capture_output=True, text=True).stderr.strip().splitlines()[-1]
print("%d corpus files to POV-Ray (%s), median of %d runs:" % (len(inputs), summary, args.runs))
for jobs, values in times.items():
    print("  -j %-3d %.3f s wall" % (jobs, statistics.median(values)))
