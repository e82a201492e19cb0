"""``python3 -m meshwright SRC DST [options]``: converts one file, as meshwright-convert."""

import sys

import meshwright


def main(argv=None) -> int:
    args = sys.argv[1:] if argv is None else argv
    return meshwright._core.main(["python3 -m meshwright"] + list(args))


if __name__ == "__main__":
    sys.exit(main())
