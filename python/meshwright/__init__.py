"""Read, convert and write 3D models with Meshwright's converter, from Python.

    >>> import meshwright
    >>> model = meshwright.read("house.raw")
    >>> model.positions.shape, model.triangles.shape
    >>> model.write("house.glb")
    >>> meshwright.convert("car.3ds", "car.pov", up="z", sky=1)

Every keyword option is one of ``meshwright-convert``'s, by its long name with ``_`` for
``-`` (``smoothing_angle=30`` is ``--smoothing-angle 30``), and is checked by the converter's
own option table: :func:`options` lists them.
"""

from __future__ import annotations

import difflib
import os
import warnings
from typing import Any, Iterable, Mapping, Optional, Sequence

from . import _meshwright as _core

__all__ = [
    "Model",
    "MeshwrightError",
    "OptionError",
    "ReadError",
    "WriteError",
    "MeshwrightWarning",
    "read",
    "convert",
    "from_arrays",
    "formats",
    "options",
    "__version__",
]

__version__: str = _core.version()


class MeshwrightError(Exception):
    """Base of the errors this module raises."""


class OptionError(MeshwrightError, ValueError):
    """An option the converter does not take, or a value it refuses."""


class _FileError(MeshwrightError, OSError):
    """A failure while reading or writing a file: ``path``, ``line`` (or None), ``message``."""

    def __init__(self, message: str, path: Optional[str] = None, line: Optional[int] = None,
                 errno: int = 0, reason: str = ""):
        if errno:
            OSError.__init__(self, errno, reason or os.strerror(errno), path)
        else:
            OSError.__init__(self, message)
        self.message = message
        self.path = path
        self.line = line
        self.reason = reason

    def __str__(self) -> str:
        return self.message


class ReadError(_FileError):
    """A model that could not be read; ``message`` is what the converter prints."""


class WriteError(_FileError):
    """A model that could not be written; the target is left as it was."""


class MeshwrightWarning(UserWarning):
    """A notice of the converter's: something in the file was left out or taken as it came."""


def options() -> list[dict[str, Any]]:
    """The converter's options: ``name``, ``keyword``, ``argument``, ``choices``, ``help``."""
    return [dict(row) for row in _core.options()]


def formats() -> list[dict[str, Any]]:
    """The formats: ``name``, ``extensions``, ``description``, ``read`` and ``write``."""
    return [dict(row) for row in _core.formats()]


_ROWS = {row["keyword"]: row for row in _core.options()}
# Options that choose the files or what to do with them, set by the call instead.
_NOT_KEYWORDS = {"help", "version", "to", "output_dir", "jobs", "from", "as", "info", "json",
                 "list_colors", "list_textures", "group", "quiet", "verbose",
                 # what follows a --group: given in groups={...}
                 "color", "texture", "smooth", "no_smooth", "ignore", "rename"}
# Options that may be given more than once: a list gives each item in turn.
_REPEATED = {"mirror"}


def _arguments(opts: Mapping[str, Any]) -> list[str]:
    """The converter's arguments for keyword options, in the order given."""
    args: list[str] = []
    for key, value in opts.items():
        if key == "groups":
            args += _group_arguments(value)
            continue
        row = _ROWS.get(key)
        if row is None or key in _NOT_KEYWORDS:
            close = difflib.get_close_matches(key, [k for k in _ROWS if k not in _NOT_KEYWORDS])
            hint = f"; did you mean {close[0]!r}?" if close else ""
            raise TypeError(f"meshwright: unknown option {key!r}{hint}")
        name = row["name"]
        if row["argument"] is None:
            if value is True:
                args.append(name)
            elif value is not False and value is not None:
                raise TypeError(f"meshwright: {key} is a flag: give True or False")
            continue
        if value is None:
            continue
        if row.get("optional") and isinstance(value, bool):  # draco=True: the default level
            if value:
                args.append(name)
            continue
        if key in _REPEATED and isinstance(value, (list, tuple)):
            for item in value:
                args += [name, _value_text(item)]
            continue
        args += [name, _value_text(value)]
    return args


def _value_text(value: Any) -> str:
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (list, tuple)):
        return ",".join(_value_text(v) for v in value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


_GROUP_CHANGES = {"color", "texture", "smooth", "ignore", "rename"}


def _group_arguments(groups: Mapping[str, Mapping[str, Any]]) -> list[str]:
    """``{"Wheel*": {"color": "Black", "smooth": True}}`` as ``--group`` and its changes."""
    args: list[str] = []
    for pattern, changes in groups.items():
        args += ["--group", pattern]
        for change, value in changes.items():
            if change not in _GROUP_CHANGES:
                raise TypeError(f"meshwright: a group takes {sorted(_GROUP_CHANGES)}, "
                                f"not {change!r}")
            if change == "smooth":
                args.append("--smooth" if value else "--no-smooth")
            elif change == "ignore":
                if value:
                    args.append("--ignore")
            else:
                args += [f"--{change}", str(value)]
    return args


_ERROR_CLASSES: dict[tuple[type, type], type] = {}


def _error_class(base: type, errno: int) -> type:
    """``base``, or where the system gave a reason, ``base`` and the OSError subclass Python
    has for that errno (FileNotFoundError, PermissionError…), so both kinds of except match."""
    if not errno:
        return base
    system = type(OSError(errno, ""))
    if system is OSError:
        return base
    key = (base, system)
    if key not in _ERROR_CLASSES:
        _ERROR_CLASSES[key] = type(base.__name__, (base, system), {"__module__": __name__})
    return _ERROR_CLASSES[key]


def _raise_or_warn(result: Mapping[str, Any], error: type, stacklevel: int = 3) -> None:
    for notice in result["notices"]:
        warnings.warn(notice, MeshwrightWarning, stacklevel=stacklevel + 1)
    if result["usage"]:
        raise OptionError(result["usage"])
    if not result["ok"]:
        first = result["errors"][0] if result["errors"] else {"text": "failed", "file": None,
                                                              "line": 0, "errno": 0,
                                                              "reason": ""}
        message = "\n".join(e["message"] for e in result["errors"]) or first["text"]
        raise _error_class(error, first["errno"])(message, first["file"] or None,
                                                  first["line"] or None, first["errno"],
                                                  first["reason"])


class Model:
    """A model as the converter holds it between reading and writing.

    ``positions`` and ``triangles`` are read-only NumPy arrays in the units the converter
    writes (the model's own size unless ``scale`` said otherwise); quads are split in two.
    """

    def __init__(self, handle: Any):
        self._handle = handle

    @property
    def positions(self):
        """``float32`` array of shape (n, 3)."""
        return self._handle.positions()

    @property
    def triangles(self):
        """``uint32`` array of shape (m, 3), indices into :attr:`positions`."""
        return self._handle.triangles()

    @property
    def groups(self) -> list[dict[str, Any]]:
        """Per group: ``name``, ``color``, ``texture``, ``smooth``, ``active`` and
        ``triangles``, the ``range`` of rows of :attr:`triangles` that belong to it."""
        return [dict(g) for g in self._handle.groups()]

    def info(self) -> dict[str, Any]:
        """What ``meshwright-convert --info --json`` prints for this model."""
        import json
        return json.loads(self._handle.info_json())

    def write(self, path: str | os.PathLike, *, format: Optional[str] = None,
              **write_options: Any) -> None:
        """Writes the model to ``path`` (its format by the name's end, or ``format``), as one
        commit: on failure :class:`WriteError` is raised and the target is as it was."""
        args = _arguments(write_options)
        if format:
            args = ["--as", format] + args
        result = self._handle.write(os.fspath(path), args)
        _raise_or_warn(result, WriteError)

    def __repr__(self) -> str:
        return (f"<meshwright.Model {self._handle.vertex_count()} vertices, "
                f"{self._handle.polygon_count()} polygons, {len(self.groups)} groups>")


def read(path: str | os.PathLike, *, format: Optional[str] = None,
         **read_options: Any) -> Model:
    """Reads the model at ``path`` (its format by the name's end, or ``format``) and applies
    the converter's options to it (``up``, ``rotate``, ``mirror``, ``groups``, ``scale``…)."""
    args = _arguments(read_options)
    if format:
        args = ["--from", format] + args
    result = _core.read(os.fspath(path), args)
    _raise_or_warn(result, ReadError)
    return Model(result["model"])


def convert(src: str | os.PathLike, dst: str | os.PathLike, **options: Any) -> None:
    """Converts ``src`` to ``dst`` exactly as ``meshwright-convert SRC DST`` would."""
    fmt_in = options.pop("format_in", None)
    fmt_out = options.pop("format", None)
    args = _arguments(options)
    if fmt_in:
        args = ["--from", fmt_in] + args
    if fmt_out:
        args = ["--as", fmt_out] + args
    result = _core.convert(os.fspath(src), os.fspath(dst), args)
    _raise_or_warn(result, ReadError if result["stage"] == "read" else WriteError)


def from_arrays(positions: Any, triangles: Any,
                groups: Optional[Sequence[Mapping[str, Any]]] = None) -> Model:
    """A model of ``positions`` (n, 3) and ``triangles`` (m, 3) from other libraries' arrays.

    ``groups`` lists ``{"name": ..., "triangles": (start, stop), "color": ...}``; without it
    the model is one group named ``"Model"``. The model is written at the arrays' own size."""
    import numpy as np

    p = np.ascontiguousarray(positions, dtype=np.float32)
    t = np.ascontiguousarray(triangles, dtype=np.int64)
    if p.ndim != 2 or p.shape[1] != 3:
        raise ValueError("meshwright: positions must have shape (n, 3)")
    if t.ndim != 2 or t.shape[1] != 3:
        raise ValueError("meshwright: triangles must have shape (m, 3)")
    if t.size and (t.min() < 0 or t.max() >= len(p)):
        raise ValueError("meshwright: a triangle names a position outside the array")
    spans: list[tuple[str, int, int, str]] = []
    if groups is None:
        spans.append(("Model", 0, len(t), ""))
    else:
        for g in groups:
            start, stop = g.get("triangles", (0, len(t)))
            if not 0 <= start <= stop <= len(t):
                raise ValueError(f"meshwright: group {g.get('name')!r}: triangles "
                                 f"({start}, {stop}) is outside 0..{len(t)}")
            spans.append((str(g.get("name", "Model")), int(start), int(stop),
                          str(g.get("color", ""))))
    result = _core.from_arrays(p, t.astype(np.uint32), spans)
    _raise_or_warn(result, ReadError)
    return Model(result["model"])


def _option_lines() -> str:
    """The keyword options, one line each, from the converter's option table."""
    lines = []
    for row in _core.options():
        if row["keyword"] in _NOT_KEYWORDS:
            continue
        value = f"={row['argument']}" if row["argument"] else "=True"
        lines.append(f"    {row['keyword']}{value}: {row['help']}")
    return "\n".join(lines)


_OPTIONS_DOC = "\n\nKeyword options (the converter's, ``_`` for ``-``):\n\n" + _option_lines()
read.__doc__ = (read.__doc__ or "") + _OPTIONS_DOC
convert.__doc__ = (convert.__doc__ or "") + _OPTIONS_DOC
Model.write.__doc__ = (Model.write.__doc__ or "") + _OPTIONS_DOC
