"""What the module's tests share: the converter, the sample and the corpus."""

import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
CONVERT = os.environ.get("MW_CONVERT", str(SOURCE / "build/bin/meshwright-convert"))
CORPUS = pathlib.Path(os.environ.get("MW_CORPUS_DIR") or SOURCE.parent / "shared/corpus")
SAMPLE = SOURCE / "samples/house.raw"


@pytest.fixture
def corpus():
    if not CORPUS.is_dir():
        pytest.skip(f"no model corpus at {CORPUS}")
    return CORPUS


def converter(*args, check=True):
    """The converter's own run, for the answers the module must match."""
    return subprocess.run([CONVERT, *map(str, args)], capture_output=True, text=True,
                          check=check)


def corpus_models(root):
    """Every model file of the corpus that the converter reads, by its suffix."""
    import meshwright

    exts = {e for f in meshwright.formats() if f["read"] for e in f["extensions"]}
    return sorted(p for p in root.rglob("*") if p.is_file() and p.suffix[1:].lower() in exts)
