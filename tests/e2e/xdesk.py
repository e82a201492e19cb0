"""Driving a program on an X server from outside, as its user does: windows found by their
title, keys and clicks through the XTEST extension (xdotool), screenshots through Xlib.

Every wait has a timeout; a failed wait raises E2eFailure naming what it waited for."""

import os
import re
import struct
import subprocess
import time
import zlib

from Xlib import X, display as xdisplay


class E2eFailure(Exception):
    pass


_display = None


def _x():
    global _display
    if _display is None:
        _display = xdisplay.Display()
    return _display


def xdotool(*args, timeout=10):
    result = subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True,
                            timeout=timeout)
    return result.stdout.strip() if result.returncode == 0 else ""


def wait_for(what, test, timeout=10.0, step=0.05):
    """Calls test() until it returns something true; that value, or E2eFailure after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise E2eFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(step)


def _viewable(window):
    try:
        return _x().create_resource_object("window", window).get_attributes().map_state == \
            X.IsViewable
    except Exception:  # gone meanwhile
        return False


def _name(window):
    d = _x()
    try:
        prop = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        if prop and prop.value:
            value = prop.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
        name = window.get_wm_name()
        return name.decode("latin-1") if isinstance(name, bytes) else (name or "")
    except Exception:  # gone meanwhile
        return ""


def _all_windows(window, depth=0):
    try:
        children = window.query_tree().children
    except Exception:
        return
    for child in children:
        yield child
        if depth < 3:
            yield from _all_windows(child, depth + 1)


def windows(title_pattern):
    """Ids of the mapped windows whose whole title matches the regular expression."""
    found = []
    for window in _all_windows(_x().screen().root):
        if re.fullmatch(title_pattern, _name(window)) and _viewable(window.id):
            found.append(window.id)
    return found


def wait_window(title_pattern, timeout=10.0):
    return wait_for(f'a window titled "{title_pattern}"',
                    lambda: (windows(title_pattern) or [None])[-1], timeout)


def wait_gone(window, timeout=10.0):
    wait_for(f"window {window} to close", lambda: not _viewable(window), timeout)


def title(window):
    return _name(_x().create_resource_object("window", window))


def activate(window):
    xdotool("windowactivate", "--sync", window)
    wait_for(f"window {window} to have the focus",
             lambda: xdotool("getactivewindow") == str(window), 5.0)
    time.sleep(0.1)  # the program hears of it a moment later


def key(*keys, window=None):
    if window:
        activate(window)
    xdotool("key", "--delay", "40", *keys)


def type_text(text, window=None):
    if window:
        activate(window)
    xdotool("type", "--delay", "10", "--", text)


def geometry(window):
    """(x, y, width, height) of a window's client area on the screen."""
    d = _x()
    w = d.create_resource_object("window", window)
    size = w.get_geometry()
    at = d.screen().root.translate_coords(w, 0, 0)
    return at.x, at.y, size.width, size.height


def move(x, y):
    # Not --sync: it waits for ever when the pointer is there already.
    xdotool("mousemove", x, y)
    time.sleep(0.05)


def click(x, y, button=1, double=False):
    move(x, y)
    xdotool("click", "--repeat", 2 if double else 1, "--delay", 80, button)


def drag(x1, y1, x2, y2, steps=8):
    move(x1, y1)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        move(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
    xdotool("mouseup", 1)


class Image:
    """Pixels of a screen rectangle, RGB rows."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        row = self.rows[y]
        return row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def count(self, test):
        n = 0
        for row in self.rows:
            for i in range(0, len(row), 3):
                if test((row[i], row[i + 1], row[i + 2])):
                    n += 1
        return n

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(row) for row in self.rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def grab(x, y, width, height):
    root = _x().screen().root
    reply = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = reply.data
    stride = len(data) // height
    rows = []
    for r in range(height):
        line = data[r * stride:r * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(rgb)
    return Image(width, height, rows)


def grab_window(window):
    return grab(*geometry(window))


def screenshot(path, window=None):
    """Saves the window (or the whole screen) as PNG; returns the path."""
    if window:
        image = grab_window(window)
    else:
        screen = _x().screen()
        image = grab(0, 0, screen.width_in_pixels, screen.height_in_pixels)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save_png(path)
    return path


def find_boxes(image, test, min_width=30, min_height=8):
    """Rectangles of pixels that pass test: rows holding runs of at least min_width such pixels,
    stacked while the runs overlap. For picking edits (white) and buttons (light) out of a
    dialog's picture; sorted top to bottom, then left to right. (x, y, width, height)."""
    open_boxes, done = [], []
    for y, row in enumerate(image.rows):
        runs, start = [], None
        for x in range(image.width + 1):
            inside = x < image.width and test((row[3 * x], row[3 * x + 1], row[3 * x + 2]))
            if inside and start is None:
                start = x
            elif not inside and start is not None:
                if x - start >= min_width:
                    runs.append((start, x))
                start = None
        still = []
        for box in open_boxes:
            match = next((r for r in runs if r[0] < box[1] and box[0] < r[1]), None)
            if match:
                runs.remove(match)
                still.append([min(box[0], match[0]), max(box[1], match[1]), box[2], y])
            else:
                done.append(box)
        still += [[r[0], r[1], y, y] for r in runs]
        open_boxes = still
    done += open_boxes
    boxes = [(b[0], b[2], b[1] - b[0], b[3] - b[2] + 1) for b in done if b[3] - b[2] + 1 >= min_height]
    return sorted(boxes, key=lambda b: (b[1] // 4, b[0]))


def toolbar_pictures(image, top, bottom):
    """Centres (x, y) of the pictures in a toolbar band, left to right: columns that differ from
    the bar's background (its colour at the left edge, row by row: bars may be shaded), grouped;
    thin separators are left out."""
    columns = []
    for x in range(image.width):
        columns.append(any(abs(image.pixel(x, y)[0] - image.pixel(1, y)[0]) > 3 or
                           image.pixel(x, y)[0] != image.pixel(x, y)[2]
                           for y in range(top, bottom)))
    # A picture may have narrow gaps (a mirror's dashed line); a separator is a line or two.
    centres, start, last = [], None, None
    for x, busy in enumerate(columns + [False] * 4):
        if busy:
            start = x if start is None else start
            last = x
        elif start is not None and x - last > 3:
            if last - start >= 5:
                centres.append(((start + last + 1) // 2, (top + bottom) // 2))
            start = None
    return centres


def read_png(path):
    """An 8-bit RGB or RGBA PNG without interlacing (as pdftoppm and save_png write them)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                raise E2eFailure(f"{path}: a PNG kind this reader does not know")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):  # undo the row filter
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else
                                      corner)) & 255
        previous = line
        rgb = line if channels == 3 else bytearray(b for i, b in enumerate(line) if i % 4 != 3)
        rows.append(rgb)
    return Image(width, height, rows)
