"""End-to-end cases of the desktop program: the built meshwright started as a user starts it, on
the X server of DISPLAY (scripts/with-display.sh gives each case its own), driven from outside
by keys and clicks, checked through its files and screenshots.

    e2e.py CASE --exe meshwright --convert meshwright-convert --source DIR --work DIR --shots DIR
           [--corpus DIR] [--bench DIR]

Exit status 0 passed, 1 failed (the message names the screenshot kept), 77 skipped."""

import argparse
import filecmp
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

import xdesk
from xdesk import E2eFailure

SKIP = 77
# Message boxes: the file's name, then the program's (the main window has them the other way).
BOX = r".+ - Polyvane"
# Submenu File > Save As, in its order: (entry, extension of the file written).
SAVE_AS_ENTRIES = ["dxf", "asc", "nff", "pov", "inc", "psb", "raw", "tpo", "obj", "stl", "ply"]
# From File's first entry down to its Preferences submenu, opened.
PREFERENCES = ["Down"] * 7 + ["Right"]


class Skip(Exception):
    pass


class Run:
    """What a case needs: paths, a private home, its screenshots."""

    def __init__(self, args):
        self.args = args
        self.case = args.case
        self.work = os.path.join(args.work, args.case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.shots = os.path.join(args.shots, args.case)
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.last_shot = None
        self.env = dict(os.environ, HOME=self.work, QT_QPA_PLATFORM="xcb")

    def shot(self, name, window=None):
        self.last_shot = xdesk.screenshot(os.path.join(self.shots, name + ".png"), window)
        return self.last_shot

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def sample(self, name):
        copy = self.path(name)
        shutil.copyfile(os.path.join(self.args.source, "samples", name), copy)
        return copy

    def convert(self, *arguments):
        result = subprocess.run([self.args.convert, *arguments], capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0:
            raise E2eFailure(f"meshwright-convert {' '.join(arguments)} failed: {result.stderr}")
        return result.stdout

    def corpus(self, folder):
        where = os.path.join(self.args.corpus or "", folder)
        if not self.args.corpus or not os.path.isdir(where):
            raise Skip(f"the shared corpus folder {where} is absent")
        return sorted(p for p in glob.glob(os.path.join(where, "*")) if os.path.isfile(p) and
                      not p.endswith((".mtl", ".txt", ".md", ".bin", ".png")))


class App:
    """One meshwright process and its main window."""

    def __init__(self, run, *arguments, title=r"Polyvane - .*"):
        self.run = run
        self.log = open(run.path("meshwright.log"), "ab")
        self.proc = subprocess.Popen([run.args.exe, *arguments], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=run.env, cwd=run.work)
        try:
            self.window = xdesk.wait_window(title, timeout=20)
        except E2eFailure:
            self.kill()
            raise

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.log.close()

    def alive(self):
        return self.proc.poll() is None

    def title(self):
        return xdesk.title(self.window)

    def key(self, *keys):
        xdesk.key(*keys, window=self.window)

    def dismiss_boxes(self, name):
        """Closes the message boxes showing (each kept as a screenshot); their count."""
        count = 0
        while True:
            boxes = xdesk.windows(BOX)
            if not boxes:
                return count
            count += 1
            self.run.shot(f"{name}-box{count}", boxes[-1])
            xdesk.key("Return", window=boxes[-1])
            xdesk.wait_gone(boxes[-1])
            if count > 20:
                raise E2eFailure("message boxes keep coming")

    def view_pixels(self, test):
        """Pixels of the window's drawing area (below the toolbar, above the status bar)."""
        image = xdesk.grab_window(self.window)
        band = xdesk.Image(image.width, image.height,
                           image.rows[image.height // 5:image.height * 9 // 10])
        return band.count(test)

    def wait_drawn(self, what):
        xdesk.wait_for(f"{what} to be drawn",
                       lambda: self.view_pixels(lambda p: p != (255, 255, 255)) > 20, 20)

    def menu(self, letter, *keys):
        """Opens a menu of the menu bar by its underlined letter and goes on with keys."""
        self.key(f"alt+{letter}")
        time.sleep(0.4)  # the menu maps
        if keys:
            xdesk.key(*keys)

    def exit(self, expect_status=0, timeout=20):
        """File > Exit; the process must end with its status."""
        status = None
        for _ in range(3):  # a key that came before its menu was up is lost: again
            self.menu("f", "x")
            try:
                status = self.proc.wait(timeout=timeout / 3)
                break
            except subprocess.TimeoutExpired:
                self.run.shot("exit-not-taken")
                xdesk.key("Escape", "Escape")
        self.kill()
        if status is None:
            raise E2eFailure("the program did not end after File > Exit")
        if status != expect_status:
            raise E2eFailure(f"the program ended with status {status}, not {expect_status}")

    def dialog(self, title, timeout=10):
        return xdesk.wait_window(re.escape(title), timeout)

    def save_as_entry(self, index, path):
        """File > Save As > the index-th entry, the file dialog answered with path."""
        self.menu("f", "Down", "Down", "Down", "Right", *(["Down"] * index), "Return")
        dialog = self.dialog("Save As")
        type_into_file_dialog(dialog, path)
        xdesk.wait_gone(dialog)
        xdesk.wait_for(f"{path} to be written", lambda: os.path.exists(path), 20)


def type_into_file_dialog(dialog, path):
    # The name field has the focus as the dialog opens.
    xdesk.activate(dialog)
    time.sleep(0.2)
    xdesk.key("ctrl+a")
    xdesk.type_text(path)
    xdesk.key("Return")


def same_bytes(ours, theirs, what):
    if not filecmp.cmp(ours, theirs, shallow=False):
        raise E2eFailure(f"{what}: {ours} differs from meshwright-convert's {theirs}")


def same_output(ours, theirs, what):
    """As same_bytes, for a file that may name a material library of its own name beside it:
    the library too, and the name it gives it aside."""
    ours_lib, theirs_lib = (os.path.splitext(p)[0] + ".mtl" for p in (ours, theirs))
    if not os.path.exists(theirs_lib):
        return same_bytes(ours, theirs, what)
    same_bytes(ours_lib, theirs_lib, what)
    with open(ours, "rb") as a, open(theirs, "rb") as b:
        text = [f.read().replace(b"mtllib " + os.path.basename(lib).encode(), b"mtllib -", 1)
                for f, lib in ((a, ours_lib), (b, theirs_lib))]
    if text[0] != text[1]:
        raise E2eFailure(f"{what}: {ours} differs from meshwright-convert's {theirs}")


# ---- the cases ------------------------------------------------------------------------------

def open_each(run, models, prefix):
    for model in models:
        name = prefix + "-" + re.sub(r"[^A-Za-z0-9_.-]", "_", os.path.basename(model))
        app = App(run, model)
        try:
            # Read, the file names the window; refused, a message box says why.
            xdesk.wait_for(f"{model} to open or be refused",
                           lambda: app.title().endswith(os.path.basename(model)) or
                           xdesk.windows(BOX), 30, step=0.1)
            app.dismiss_boxes(name)
            # The picture settles once drawn (a group may be drawn in white on white).
            previous = []
            xdesk.wait_for(f"the picture of {model} to settle",
                           lambda: previous.append(xdesk.grab_window(app.window).rows) or
                           (len(previous) > 1 and previous[-1] == previous[-2]), 20, step=0.2)
            if not app.alive():
                raise E2eFailure(f"{model}: the program ended by itself")
            run.shot(name, app.window)
            app.exit()
        except BaseException:
            run.shot(name + "-failed")
            app.kill()
            raise


def case_corpus(run, folder):
    open_each(run, run.corpus(folder), folder)


def case_large_torus(run):
    bench = run.args.bench
    if not bench or not os.path.isfile(os.path.join(bench, "gen_meshes.py")):
        raise Skip(f"the shared benchmark folder {bench} is absent")
    meshes = os.path.join(run.args.work, "meshes")
    torus = os.path.join(meshes, "torus_large.obj")
    if not os.path.exists(torus):
        subprocess.run([sys.executable, os.path.join(bench, "gen_meshes.py"), "--size", "large",
                        "--formats", "obj", "--out", meshes], check=True, timeout=600,
                       capture_output=True)
    started = time.monotonic()
    app = App(run, torus)
    try:
        app.wait_drawn("the large torus")
        print(f"large torus: window and first picture {time.monotonic() - started:.2f} s after "
              "the start (screenshots included)")
        run.shot("torus", app.window)
        # Shaded, the dense torus is a lit surface: many shades of its red, not a blob.
        def shades_of_red():
            image = xdesk.grab_window(app.window)
            return {image.pixel(x, y)[0]
                    for y in range(image.height // 5, image.height * 9 // 10)
                    for x in range(image.width)
                    if (lambda p: p[0] > 30 and p[1] < p[0] * 0.35 and p[2] < p[0] * 0.35)(
                        image.pixel(x, y))}

        app.key("w")
        # The shaded picture may take a while in a slow build: wait for it, not for any change
        # (the toolbar's button changes first).
        try:
            xdesk.wait_for("the shaded torus", lambda: len(shades_of_red()) >= 50, 30)
        except E2eFailure:
            pass  # said below, with the count
        run.shot("torus-shaded", app.window)
        reds = shades_of_red()
        if len(reds) < 50:
            raise E2eFailure(f"the shaded torus shows {len(reds)} shades of red, not 50 or more")
        app.key("w", "w")  # the wireframe again, for the next start
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_open_by_keyboard(run):
    model = run.sample("house.raw")
    app = App(run, title=r"Polyvane - Untitled")
    try:
        app.key("ctrl+o")
        dialog = app.dialog("Open")
        run.shot("open-dialog", dialog)
        type_into_file_dialog(dialog, model)
        xdesk.wait_for("the title to name the model", lambda: app.title() == "Polyvane - house.raw")
        app.wait_drawn("house.raw")
        run.shot("main-window", app.window)
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_save_as_every_writer(run):
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        for index, extension in enumerate(SAVE_AS_ENTRIES):
            ours = run.path(f"desktop.{extension}")
            app.save_as_entry(index, ours)
            theirs = run.path(f"convert.{extension}")
            run.convert(model, theirs)
            same_output(ours, theirs, f"Save As entry {index + 1} ({extension})")
        if app.title() != "Polyvane - house.raw":
            raise E2eFailure(f"Save As changed the title to {app.title()}")
        app.exit()
    except BaseException:
        run.shot("failed")
        app.kill()
        raise


def mirror_x(app):
    app.menu("o", "m", "x")  # Object > Mirror > X Axis


def case_save_changes(run):
    original = open(os.path.join(run.args.source, "samples", "house.raw"), "rb").read()
    mirrored = run.path("mirrored.raw")
    # Saved over the file it was read from, the model keeps the file's place and units.
    run.convert("--keep-position", "--mirror", "x", run.sample("house.raw"), mirrored)
    for answer in ("Escape", "alt+n", "alt+y"):
        model = run.sample("house.raw")
        app = App(run, model)
        try:
            mirror_x(app)
            app.menu("f", "x")
            box = xdesk.wait_window(BOX)
            run.shot(f"save-changes-{answer}", box)
            xdesk.key(answer, window=box)
            xdesk.wait_gone(box)
            if answer == "Escape":
                time.sleep(0.5)
                if not app.alive():
                    raise E2eFailure("Cancel ended the program")
                if open(model, "rb").read() != original:
                    raise E2eFailure("Cancel saved the model")
                app.menu("f", "x")
                box = xdesk.wait_window(BOX)
                xdesk.key("alt+n", window=box)
            try:
                status = app.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                raise E2eFailure(f"the program did not end after answering {answer}")
            if status != 0:
                raise E2eFailure(f"status {status} after answering {answer}")
            if answer == "alt+y":
                same_bytes(model, mirrored, "Yes saved the model")
            elif open(model, "rb").read() != original:
                raise E2eFailure(f"{answer} changed the file")
        finally:
            app.kill()


def case_save_failures_keep_changes(run):
    # Save on an OBJ name goes on to Save As; cancelling it, or a save to a full disk, must
    # keep the window and the changes.
    model = run.path("house.obj")
    run.convert(run.sample("house.raw"), model)
    original = open(model, "rb").read()
    full = run.path("full.raw")
    os.symlink("/dev/full", full)
    app = App(run, model)
    try:
        mirror_x(app)
        app.menu("f", "x")
        box = xdesk.wait_window(BOX)
        xdesk.key("alt+y", window=box)
        dialog = app.dialog("Save As")
        run.shot("yes-then-save-as", dialog)
        xdesk.key("Escape", window=dialog)
        xdesk.wait_gone(dialog)
        time.sleep(0.5)
        if not app.alive():
            raise E2eFailure("a cancelled Save As after Yes ended the program")
        if open(model, "rb").read() != original:
            raise E2eFailure("a cancelled Save As changed the model's file")

        # Save As > RAW onto a link to the full disk; the link exists, so the dialog asks
        # whether to replace it.
        app.menu("f", "Down", "Down", "Down", "Right",
                 *(["Down"] * SAVE_AS_ENTRIES.index("raw")), "Return")
        dialog = app.dialog("Save As")
        type_into_file_dialog(dialog, full)
        time.sleep(0.5)
        xdesk.key("alt+y")
        xdesk.wait_gone(dialog)
        error = xdesk.wait_window(BOX)
        run.shot("full-disk", error)
        if app.dismiss_boxes("full-disk") != 1:
            raise E2eFailure("a full disk gave more than one message")

        # Still modified: the question comes again; No ends the program.
        app.menu("f", "x")
        box = xdesk.wait_window(BOX)
        run.shot("asked-again", box)
        xdesk.key("alt+n", window=box)
        try:
            status = app.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise E2eFailure("the program did not end after No")
        if status != 0:
            raise E2eFailure(f"status {status} after No")
    finally:
        app.kill()


def case_dialogs_by_keyboard(run):
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        # Object > Rotate: the field's text is selected, so typing replaces it.
        app.menu("o", "r")
        rotate = app.dialog("Rotate X, Y, Z")
        run.shot("rotate", rotate)
        xdesk.type_text("-45", window=rotate)
        xdesk.key("Tab")
        xdesk.type_text("30")
        xdesk.key("Return")
        xdesk.wait_gone(rotate)
        ours = run.path("rotated.raw")
        app.save_as_entry(SAVE_AS_ENTRIES.index("raw"), ours)
        theirs = run.path("rotated-convert.raw")
        run.convert("--rotate", "-45,30,0", model, theirs)
        same_bytes(ours, theirs, "the rotation typed into the dialog")

        # A refused value keeps the dialog open with the framework's message.
        app.menu("o", "r")
        rotate = app.dialog("Rotate X, Y, Z")
        xdesk.type_text("400", window=rotate)
        xdesk.key("Return")
        box = xdesk.wait_window(BOX)
        run.shot("rotate-refused", box)
        xdesk.key("Return", window=box)
        xdesk.wait_gone(box)
        xdesk.key("Escape", window=rotate)
        xdesk.wait_gone(rotate)

        # The settings dialogs open and close by keyboard; each is kept as a picture.
        for keys, title in [(("o", "c"), "Color & Texture Info"),
                            (("o", "Right", "s"), "Sky Texture"),  # Backgrounds has no letter
                            (("o", "Right", "f"), "Floor Textures"),
                            (("f", *PREFERENCES, "Return"), "View Preferences"),
                            (("f", *PREFERENCES, "Down", "Return"), "DXF Preferences"),
                            (("f", *PREFERENCES, "Down", "Down", "Return"), "Output Preferences"),
                            (("h", "a"), "About Polyvane")]:
            app.menu(*keys)
            dialog = app.dialog(title)
            run.shot(re.sub(r"[^A-Za-z]+", "-", title).strip("-").lower(), dialog)
            xdesk.key("Escape", window=dialog)
            xdesk.wait_gone(dialog)

        # Object > Information (the last entry, no letter): a plain box with the counts.
        app.menu("o", "Up", "Return")
        box = xdesk.wait_window(BOX)
        run.shot("information", box)
        xdesk.key("Return", window=box)
        xdesk.wait_gone(box)
        app.exit()
    except BaseException:
        run.shot("failed")
        app.kill()
        raise


def case_group_colours(run):
    """The group dialog by keyboard: the roof gets another colour, then loses its own."""
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        red = lambda: app.view_pixels(lambda p: p == (255, 0, 0))
        blue = lambda: app.view_pixels(lambda p: p == (0, 0, 255))
        black = lambda: app.view_pixels(lambda p: p == (0, 0, 0))
        all_red = red()
        app.menu("o", "c")
        dialog = app.dialog("Color & Texture Info")
        # The group list has the focus: the second group, then Blue in the colour list.
        xdesk.key("Down", window=dialog)
        xdesk.key("Tab")
        xdesk.type_text("Blue")
        run.shot("group-dialog", dialog)
        xdesk.key("Escape")  # the changes are kept: the dialog has no Cancel
        xdesk.wait_gone(dialog)
        xdesk.wait_for("the roof in blue", lambda: blue() > 50, 10)
        run.shot("roof-blue", app.window)
        if not red() < all_red:
            raise E2eFailure("the walls should stay red and the roof should leave red")

        app.menu("o", "c")
        dialog = app.dialog("Color & Texture Info")
        xdesk.key("Down", window=dialog)
        xdesk.key("Tab", "Tab", "Tab", "space")  # onto "Draw w/Selected Color", off
        run.shot("group-dialog-unchecked", dialog)
        xdesk.key("Escape")
        xdesk.wait_gone(dialog)
        xdesk.wait_for("the roof in black", lambda: black() > 50 and blue() == 0, 10)
        run.shot("roof-black", app.window)
        # The edits are changes: New asks to save them, and No leaves the file as it was.
        before = open(model, "rb").read()
        app.key("ctrl+n")
        box = xdesk.wait_window(BOX)
        run.shot("new-asks", box)
        xdesk.key("alt+n", window=box)
        xdesk.wait_gone(box)
        xdesk.wait_for("the new document", lambda: app.title() == "Polyvane - Untitled")
        if open(model, "rb").read() != before:
            raise E2eFailure("New after group edits changed the file")
        app.exit()
    except BaseException:
        run.shot("failed")
        raise
    finally:
        app.kill()


GREY = (192, 192, 192)  # the dialogs' and bars' background
# The toolbar's pictures, left to right.
TOOLS = ["new", "open", "save", "cut", "copy", "paste", "zoom-in", "zoom-out", "rotate",
         "mirror-x", "mirror-y", "mirror-z", "information", "colors", "floor", "sky", "print",
         "about", "render", "shading"]


def click_in(window, box):
    x, y, _, _ = xdesk.geometry(window)
    xdesk.click(x + box[0] + box[2] // 2, y + box[1] + box[3] // 2)


def painted(dialog, timeout=10):
    """The dialog's picture once it has drawn itself: a window just mapped on a busy server is
    still black, and one half drawn changes from one grab to the next."""
    last = []

    def settled():
        image = xdesk.grab_window(dialog)
        grey = image.count(lambda p: p == GREY) * 4 >= image.width * image.height
        same = bool(last) and last[-1].rows == image.rows
        last[:] = [image]
        return image if grey and same else None

    return xdesk.wait_for("the dialog to be drawn", settled, timeout, step=0.1)


def edits(dialog):
    return xdesk.find_boxes(painted(dialog), lambda p: p == (255, 255, 255))


def buttons(dialog):
    # A button is shaded and lettered: neither the dialog's grey nor an edit's white.
    raised = lambda p: p != GREY and p != (255, 255, 255)
    return xdesk.find_boxes(painted(dialog), raised, min_width=40, min_height=14)


def click_tool(app, name):
    image = xdesk.grab_window(app.window)
    pictures = xdesk.toolbar_pictures(image, 26, 44)
    if len(pictures) != len(TOOLS):
        raise E2eFailure(f"found {len(pictures)} toolbar pictures, not {len(TOOLS)}")
    x, y, _, _ = xdesk.geometry(app.window)
    px, py = pictures[TOOLS.index(name)]
    xdesk.click(x + px, y + py)


def case_dialogs_by_mouse(run):
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        # The toolbar's Rotate; a click in the Z field, the angle, a click on OK.
        click_tool(app, "rotate")
        rotate = app.dialog("Rotate X, Y, Z")
        fields = edits(rotate)
        keys = buttons(rotate)
        if len(fields) != 3 or len(keys) != 2:
            raise E2eFailure(f"the rotate dialog shows {len(fields)} fields and {len(keys)} "
                             "buttons, not 3 and 2")
        click_in(rotate, fields[2])
        xdesk.key("ctrl+a")
        xdesk.type_text("90")
        run.shot("rotate-by-mouse", rotate)
        click_in(rotate, keys[0])  # OK
        xdesk.wait_gone(rotate)
        ours, theirs = run.path("turned.raw"), run.path("turned-convert.raw")
        app.save_as_entry(SAVE_AS_ENTRIES.index("raw"), ours)
        run.convert("--rotate", "0,0,90", model, theirs)
        same_bytes(ours, theirs, "the rotation entered by mouse")

        # Cancel by mouse changes nothing.
        click_tool(app, "rotate")
        rotate = app.dialog("Rotate X, Y, Z")
        click_in(rotate, edits(rotate)[0])
        xdesk.key("ctrl+a")
        xdesk.type_text("45")
        click_in(rotate, buttons(rotate)[1])  # Cancel
        xdesk.wait_gone(rotate)
        again = run.path("cancelled.raw")
        app.save_as_entry(SAVE_AS_ENTRIES.index("raw"), again)
        same_bytes(again, theirs, "Cancel in the rotate dialog")

        # The toolbar's Information, its box closed with a click on OK.
        click_tool(app, "information")
        box = xdesk.wait_window(BOX)
        run.shot("information-by-mouse", box)
        ok = buttons(box)
        if not ok:
            raise E2eFailure("no OK button found in the information box")
        click_in(box, ok[-1])
        xdesk.wait_gone(box)

        # The toolbar's Sky: the third choice by a click on it, then OK.
        click_tool(app, "sky")
        sky = app.dialog("Sky Texture")
        run.shot("sky-by-mouse", sky)
        click_in(sky, buttons(sky)[1])  # Cancel
        xdesk.wait_gone(sky)
        app.exit()
    except BaseException:
        run.shot("failed")
        app.kill()
        raise


def case_viewer_by_mouse(run):
    model = run.sample("house.raw")
    saved_before = open(model, "rb").read()
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        x, y, width, height = xdesk.geometry(app.window)
        cx, cy = x + width // 2, y + height // 2
        front = xdesk.grab_window(app.window)
        run.shot("front", app.window)

        xdesk.drag(cx, cy, cx + 120, cy + 40)  # orbit
        turned = xdesk.wait_for("the picture to turn",
                                lambda: (lambda i: i if i.rows != front.rows else None)(
                                    xdesk.grab_window(app.window)), 5)
        run.shot("turned", app.window)
        app.key("Home")  # Reset View
        xdesk.wait_for("the front view again",
                       lambda: xdesk.grab_window(app.window).rows == front.rows, 5)
        del turned

        spread = lambda: app.view_pixels(lambda p: p != (255, 255, 255))
        base = spread()
        xdesk.click(cx, cy, button=4)  # the wheel away from the user: Zoom In
        xdesk.wait_for("the wheel to zoom in", lambda: spread() > base, 5)
        run.shot("wheel-in", app.window)
        xdesk.click(cx, cy, button=5)
        xdesk.click(cx, cy, button=5)
        xdesk.wait_for("the wheel to zoom out", lambda: spread() < base, 5)
        xdesk.click(cx, cy, double=True)  # Fit
        time.sleep(0.3)
        run.shot("fitted", app.window)
        app.exit()
        if open(model, "rb").read() != saved_before:
            raise E2eFailure("viewing changed the model file")
    except BaseException:
        run.shot("failed")
        app.kill()
        raise


def case_print_to_pdf(run):
    if not shutil.which("pdftoppm"):
        raise E2eFailure("pdftoppm is missing (poppler-utils; scripts/install-deps.sh)")
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        # The window shows the shaded surface; the page gets the wireframe all the same.
        app.wait_drawn("house.raw")
        app.key("w")
        xdesk.wait_for("the shaded house",
                       lambda: app.view_pixels(lambda p: p != (255, 255, 255)) > 20000, 10)
        app.key("ctrl+p")
        dialog = app.dialog("Print")
        painted(dialog)  # keys sent before it is drawn can reach the main window instead
        run.shot("print-dialog", dialog)
        pdf = run.path("house.pdf")
        xdesk.key("alt+f", window=dialog)  # "Output file"
        xdesk.key("ctrl+a")
        xdesk.type_text(pdf)
        xdesk.key("Return")
        xdesk.wait_gone(dialog)
        xdesk.wait_for("the PDF", lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 500, 20)
        time.sleep(0.5)
        subprocess.run(["pdftoppm", "-r", "50", "-png", "-singlefile", pdf,
                        os.path.join(run.shots, "printed")], check=True, timeout=60)
        page = os.path.join(run.shots, "printed.png")
        run.last_shot = page
        # The house's red lines on the page, in its middle.
        image = xdesk.read_png(page)
        red = image.count(lambda p: p[0] > 150 and p[1] < 120 and p[2] < 120)
        if red < 50:
            raise E2eFailure(f"the printed page {page} shows {red} red pixels, not the house")
        if red > 3000:
            raise E2eFailure(f"the printed page {page} shows {red} red pixels: a surface, not "
                             "the wireframe")
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_render_by_f5(run):
    corpus = run.args.corpus
    if not corpus or not os.path.isfile(os.path.join(corpus, "3ds", "fels.3ds")):
        raise Skip(f"the model corpus {corpus} is absent")
    if not shutil.which("povray"):
        raise E2eFailure("povray is missing (scripts/install-deps.sh installs it)")
    model = run.path("fels.3ds")
    shutil.copyfile(os.path.join(corpus, "3ds", "fels.3ds"), model)
    app = App(run, model)
    try:
        app.wait_drawn("fels.3ds")
        app.key("F5")
        render = xdesk.wait_window(r"Render with POV-Ray - .*", timeout=20)

        def rendered():
            # Below the progress bar, which is blue too.
            image = xdesk.grab_window(render)
            below = xdesk.Image(image.width, image.height - 80, image.rows[80:])
            return below.count(lambda p: p not in (GREY, (255, 255, 255)))

        # The picture fills the grey area once POV-Ray is done.
        xdesk.wait_for("the rendered picture", lambda: rendered() > 5000, 60)
        run.shot("render", render)
        xdesk.key("Escape", window=render)
        xdesk.wait_gone(render)
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_shading_modes(run):
    """W and the View menu switch between the wireframe, the shaded surface and the surface
    with its edges; the mode chosen is there again at the next start."""
    model = run.sample("house.raw")
    app = App(run, model)
    # Shades of the house's red: lit surface, darker edges.
    reddish = lambda p: p[0] > 40 and p[1] < p[0] * 0.35 and p[2] < p[0] * 0.35
    surface = lambda: app.view_pixels(reddish)
    dark = lambda: app.view_pixels(lambda p: reddish(p) and p[0] < 110)
    # The drawing area alone: the status bar's text changes as the mouse crosses the menus.
    grab = lambda: (lambda i: i.rows[i.height // 5:i.height * 9 // 10])(
        xdesk.grab_window(app.window))
    try:
        app.wait_drawn("house.raw")
        run.shot("1-wireframe", app.window)
        wire = surface()
        wire_rows = grab()
        app.key("w")
        xdesk.wait_for("the shaded house", lambda: surface() > 8 * wire, 10)
        run.shot("2-shaded", app.window)
        shaded = surface()
        shaded_rows = grab()
        image = xdesk.grab_window(app.window)
        levels = len({image.pixel(x, y)[0] for y in range(image.height // 5, image.height * 9 // 10)
                      for x in range(image.width) if reddish(image.pixel(x, y))})
        if levels < 3:
            raise E2eFailure(f"the shaded house shows {levels} shades of red, not a lit surface")
        app.key("w")
        xdesk.wait_for("the edges over the surface", lambda: dark() > 100 and grab() != shaded_rows,
                       10)
        run.shot("3-shaded-with-edges", app.window)
        edges_rows = grab()
        app.key("w")
        xdesk.wait_for("the wireframe again", lambda: grab() == wire_rows, 10)
        run.shot("4-wireframe-again", app.window)

        # By the menu: View > Shaded, View > Shaded with Edges.
        app.menu("v", "h")
        xdesk.wait_for("View > Shaded", lambda: grab() == shaded_rows, 10)
        run.shot("5-menu-shaded", app.window)
        app.menu("v", "e")
        xdesk.wait_for("View > Shaded with Edges", lambda: grab() == edges_rows, 10)
        run.shot("6-menu-edges", app.window)

        # Orbit and fit work on the surface too.
        x, y, width, height = xdesk.geometry(app.window)
        xdesk.drag(x + width // 2, y + height // 2, x + width // 2 + 100, y + height // 2 + 30)
        xdesk.wait_for("the surface to turn", lambda: grab() != edges_rows, 5)
        run.shot("7-turned", app.window)
        app.key("Home")
        xdesk.wait_for("the front view again", lambda: grab() == edges_rows, 5)
        xdesk.click(x + width // 2, y + height // 2, button=5)  # the wheel: Zoom Out
        xdesk.wait_for("the wheel to zoom the surface out", lambda: surface() < shaded * 0.9, 5)
        run.shot("8-wheel-out", app.window)
        app.key("f")
        xdesk.wait_for("Fit to fill the window with the surface",
                       lambda: surface() > shaded * 0.8, 5)
        run.shot("9-fitted", app.window)
        app.exit()
    except BaseException:
        run.shot("failed")
        app.kill()
        raise

    # The profile keeps the mode.
    again = App(run, model)
    try:
        xdesk.wait_for("the house shaded with edges at the next start",
                       lambda: again.view_pixels(lambda p: reddish(p) and p[0] < 110) > 100, 20)
        run.shot("10-next-start", again.window)
        again.key("w")  # back to the wireframe for the next start
        xdesk.wait_for("the wireframe", lambda: again.view_pixels(reddish) < shaded / 4, 10)
        again.exit()
    except BaseException:
        again.kill()
        raise


def write_stl(path, triangles):
    """A binary STL file of triangles, each three (x, y, z) corners."""
    import struct
    with open(path, "wb") as out:
        out.write(b"\0" * 80 + struct.pack("<I", len(triangles)))
        for t in triangles:
            out.write(struct.pack("<3f", 0, 0, 0))
            for corner in t:
                out.write(struct.pack("<3f", *corner))
            out.write(b"\0\0")


def torus_triangles(nu, nv, R=3.0, r=1.0):
    import math

    def at(i, j):
        th, ph = 2 * math.pi * (i % nu) / nu, 2 * math.pi * (j % nv) / nv
        w = R + r * math.cos(ph)
        return (w * math.cos(th), w * math.sin(th), r * math.sin(ph))
    out = []
    for i in range(nu):
        for j in range(nv):
            out.append((at(i, j), at(i + 1, j), at(i + 1, j + 1)))
            out.append((at(i, j), at(i + 1, j + 1), at(i, j + 1)))
    return out


def case_mesh_preparation(run):
    """Object > Repair on a torus with a face turned the wrong way, Object > Simplify... by
    mouse, the information box before and after; what is saved is what the converter's
    --repair --simplify writes."""
    triangles = torus_triangles(48, 24)
    a, b, c = triangles[5]
    triangles[5] = (a, c, b)
    model = run.path("torus.stl")
    write_stl(model, triangles)
    app = App(run, model)
    try:
        app.wait_drawn("torus.stl")
        click_tool(app, "information")
        box = xdesk.wait_window(re.escape(BOX))
        run.shot("1-information-before", box)
        click_in(box, buttons(box)[-1])
        xdesk.wait_gone(box)

        app.menu("o", "e")  # Object > Repair: a box says what it changed
        box = xdesk.wait_window(re.escape(BOX))
        run.shot("2-repaired", box)
        click_in(box, buttons(box)[-1])
        xdesk.wait_gone(box)

        app.menu("o", "s")  # Object > Simplify...: a click in the share, 0.25, a click on OK
        dialog = app.dialog("Simplify")
        fields, keys = edits(dialog), buttons(dialog)
        if len(fields) != 1 or len(keys) != 2:
            raise E2eFailure(f"the simplify dialog shows {len(fields)} fields and {len(keys)} "
                             "buttons, not 1 and 2")
        click_in(dialog, fields[0])
        xdesk.key("ctrl+a")
        xdesk.type_text("0.25")
        time.sleep(0.3)
        run.shot("3-simplify-dialog", dialog)
        click_in(dialog, keys[0])  # OK
        xdesk.wait_gone(dialog)
        box = xdesk.wait_window(re.escape(BOX))
        run.shot("4-simplified", box)
        click_in(box, buttons(box)[-1])
        xdesk.wait_gone(box)
        app.wait_drawn("the simplified torus")
        run.shot("5-simplified-view", app.window)

        click_tool(app, "information")
        box = xdesk.wait_window(re.escape(BOX))
        run.shot("6-information-after", box)
        click_in(box, buttons(box)[-1])
        xdesk.wait_gone(box)

        ours, theirs = run.path("prepared.stl"), run.path("prepared-convert.stl")
        app.save_as_entry(SAVE_AS_ENTRIES.index("stl"), ours)
        run.convert("--repair", "--simplify", "0.25", model, theirs)
        same_bytes(ours, theirs, "Repair and Simplify in the desktop program")
        info = json.loads(run.convert("--info", "--json", ours))["mesh"]
        if not (info["closed"] and info["oriented"]) or abs(info["triangles"] - 576) > 6:
            raise E2eFailure(f"the saved torus: {info}")
        app.exit()
    except BaseException:
        run.shot("failed")

# ---- keeping the user's work -----------------------------------------------------------------

def write(run, name, text):
    path = run.path(name)
    with open(path, "w") as f:
        f.write(text)
    return path


def case_failed_read_keeps_file(run):
    """A read that fails or finds nothing leaves the file named, but Ctrl+S asks for a name."""
    refused = write(run, "refused.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"
                    "property float x\nproperty float y\nproperty float z\nelement face 1\n"
                    "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
                    "3 0 1 7\n")
    points = write(run, "points.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"
                   "property float x\nproperty float y\nproperty float z\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n")
    for model in (refused, points):
        name = os.path.basename(model)
        before = open(model, "rb").read()
        app = App(run, model)
        try:
            box = xdesk.wait_window(BOX, timeout=20)
            run.shot(f"{name}-refused", box)
            if not xdesk.title(box).startswith(name):
                raise E2eFailure(f"the box is titled {xdesk.title(box)!r}, not after {name}")
            if app.dismiss_boxes(name) != 1:
                raise E2eFailure(f"{name}: more than one box for one read")
            xdesk.wait_for("the title to name the file", lambda: app.title() == f"Polyvane - {name}")
            app.key("ctrl+s")
            dialog = app.dialog("Save As")
            run.shot(f"{name}-ctrl-s-asks", dialog)
            xdesk.key("Escape", window=dialog)
            xdesk.wait_gone(dialog)
            time.sleep(0.3)
            if open(model, "rb").read() != before:
                raise E2eFailure(f"Ctrl+S after a failed read of {name} changed it")
            app.exit()
        except BaseException:
            app.kill()
            raise


def case_open_asks_to_save(run):
    """Ctrl+O and File > Open > (format) ask to save changes before another file replaces them."""
    other = run.path("other.raw")
    shutil.copyfile(os.path.join(run.args.source, "samples", "house.raw"), other)
    # Ctrl+O; then File > Open > RAW, the fifth entry of the submenu.
    for how, keys in (("ctrl-o", None), ("open-raw", ("Down", "Right", *["Down"] * 4, "Return"))):
        model = run.sample("house.raw")
        original = open(model, "rb").read()
        app = App(run, model)
        try:
            mirror_x(app)
            if keys:
                app.menu("f", *keys)
            else:
                app.key("ctrl+o")
            dialog = app.dialog("Open")
            type_into_file_dialog(dialog, other)
            box = xdesk.wait_window(BOX)
            run.shot(f"{how}-asks", box)
            xdesk.key("Escape", window=box)  # Cancel: nothing is opened, the changes stay
            xdesk.wait_gone(box)
            time.sleep(0.3)
            if app.title() != "Polyvane - house.raw":
                raise E2eFailure(f"{how}: Cancel opened the other file ({app.title()})")
            if open(model, "rb").read() != original:
                raise E2eFailure(f"{how}: Cancel changed the file")
            app.menu("f", "x")
            box = xdesk.wait_window(BOX)  # still changed: the question again
            xdesk.key("alt+n", window=box)
            app.proc.wait(timeout=20)
        finally:
            app.kill()


def extent(path):
    """Least and greatest x, y, z of a RAW or ASCII STL file's corners."""
    points = []
    for line in open(path):
        words = line.split()
        if words and words[0] == "vertex":
            words = words[1:]
        try:
            numbers = [float(w) for w in words]
        except ValueError:
            continue
        if len(numbers) in (3, 9):
            points += [numbers[i:i + 3] for i in range(0, len(numbers), 3)]
    return [round(min(p[a] for p in points), 4) for a in range(3)] + \
        [round(max(p[a] for p in points), 4) for a in range(3)]


def case_save_as_suggests_a_name(run):
    """Save As suggests the document's name with the filter's extension and adds it to a name
    typed without one."""
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        app.menu("f", "Down", "Down", "Down", "Right",
                 *(["Down"] * SAVE_AS_ENTRIES.index("stl")), "Return")
        dialog = app.dialog("Save As")
        xdesk.activate(dialog)
        time.sleep(0.5)  # drawn
        run.shot("suggested", dialog)
        xdesk.key("Return", window=dialog)  # the suggestion as it stands
        xdesk.wait_gone(dialog)
        xdesk.wait_for("house.stl", lambda: os.path.exists(run.path("house.stl")), 10)
        app.menu("f", "Down", "Down", "Down", "Right",
                 *(["Down"] * SAVE_AS_ENTRIES.index("ply")), "Return")
        dialog = app.dialog("Save As")
        xdesk.activate(dialog)
        time.sleep(0.2)
        xdesk.key("ctrl+a")
        xdesk.type_text("plain")
        xdesk.key("Return")
        xdesk.wait_gone(dialog)
        xdesk.wait_for("plain.ply", lambda: os.path.exists(run.path("plain.ply")), 10)
        if not open(run.path("plain.ply"), "rb").read().startswith(b"ply\n"):
            raise E2eFailure("plain.ply is no PLY file")
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_unchanged_save_writes_nothing(run):
    """Ctrl+S on a file just read leaves its bytes, its place and its form alone; after a
    change, it writes the model back where the file had it, ASCII staying ASCII."""
    raw = run.sample("house.raw")
    stl = run.path("house.stl")
    run.convert("--stl-ascii", raw, stl)
    for model in (raw, stl):
        before = open(model, "rb").read()
        stamp = os.stat(model).st_mtime_ns
        time.sleep(0.05)
        app = App(run, model)
        try:
            app.wait_drawn(model)
            app.key("ctrl+s")
            time.sleep(1.0)
            if xdesk.windows("Save As"):
                raise E2eFailure(f"Ctrl+S on {model} asked for a name")
            if open(model, "rb").read() != before or os.stat(model).st_mtime_ns != stamp:
                raise E2eFailure(f"Ctrl+S on the unchanged {model} wrote it")
            placed = extent(model)
            mirror_x(app)
            mirror_x(app)  # the same shape, but a change
            app.key("ctrl+s")
            xdesk.wait_for(f"{model} to be written", lambda: os.stat(model).st_mtime_ns != stamp)
            time.sleep(0.3)
            if extent(model) != placed:
                raise E2eFailure(f"saved over, {model} spans {extent(model)}, not {placed}")
            if model.endswith(".stl") and not open(model, "rb").read().startswith(b"solid"):
                raise E2eFailure("an ASCII STL saved over came back binary")
            app.exit()
        except BaseException:
            app.kill()
            raise


# ---- pictures ----------------------------------------------------------------------------------

WHITE = (255, 255, 255)


def view_rect(image):
    """(x, y, width, height) of the view in a grab of the main window: its longest run of white
    rows at the left edge (bars have white lines of light in their bevels)."""
    best, start = (0, 0), None
    for y in range(image.height + 1):
        if y < image.height and image.pixel(2, y) == WHITE:
            start = y if start is None else start
        elif start is not None:
            best = max(best, (y - start, start))
            start = None
    if not best[0]:
        raise E2eFailure("no white view found in the window")
    return 0, best[1], image.width, best[0]


def drawn_box(image, rect, test, skip_corner=0):
    """Bounding box (x0, y0, x1, y1) of the pixels passing test in rect, relative to it; the
    bottom left corner of skip_corner pixels (the axis indicator) left out. None when empty."""
    rx, ry, rw, rh = rect
    xs, ys = [], []
    for y in range(rh):
        row = image.rows[ry + y]
        for x in range(rw):
            i = 3 * (rx + x)
            if x < skip_corner and y >= rh - skip_corner:
                continue
            if test((row[i], row[i + 1], row[i + 2])):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def model_box(app):
    image = xdesk.grab_window(app.window)
    rect = view_rect(image)
    return drawn_box(image, rect, lambda p: p != WHITE, 80), rect


def view_preferences(app, *keys):
    app.menu("f", *PREFERENCES, "Return")
    dialog = app.dialog("View Preferences")
    painted(dialog)
    xdesk.key(*keys, window=dialog)
    app.run.shot("view-preferences", dialog)
    xdesk.key("Return")
    xdesk.wait_gone(dialog)


def case_pictures(run):
    """A white model is seen; culling keeps the near face of a box; a tall model fits at once."""
    corpus = run.args.corpus
    glb = os.path.join(corpus or "", "gltf", "BoxTextured.glb")
    box = os.path.join(corpus or "", "obj", "box.obj")
    if not corpus or not os.path.isfile(glb) or not os.path.isfile(box):
        raise Skip(f"the model corpus {corpus} is absent")

    app = App(run, glb)
    try:
        app.wait_drawn("BoxTextured.glb")
        time.sleep(0.3)
        run.shot("boxtextured", app.window)
        drawn = app.view_pixels(lambda p: p != WHITE and p[0] < 200)
        if drawn < 500:
            raise E2eFailure(f"BoxTextured.glb shows {drawn} visible pixels, not its box")
        app.exit()
    except BaseException:
        app.kill()
        raise

    app = App(run, box)
    try:
        app.wait_drawn("box.obj")
        time.sleep(0.3)
        whole, _ = model_box(app)
        run.shot("box-all-faces", app.window)
        view_preferences(app, "space")  # Cull Backfaces has the focus
        time.sleep(0.5)
        culled, _ = model_box(app)
        run.shot("box-culled", app.window)
        # The near face is the outline; the far face alone would be a third smaller.
        if culled is None or any(abs(a - b) > 3 for a, b in zip(whole, culled)):
            raise E2eFailure(f"culling left {culled} of the box's outline {whole}")
        app.exit()
    except BaseException:
        app.kill()
        raise

    # A model three times as tall as wide: all of it in the first picture, with a margin.
    tower = write(run, "tower.obj", "v -0.5 -1.5 -0.5\nv 0.5 -1.5 -0.5\nv 0.5 1.5 -0.5\n"
                  "v -0.5 1.5 -0.5\nv -0.5 -1.5 0.5\nv 0.5 -1.5 0.5\nv 0.5 1.5 0.5\n"
                  "v -0.5 1.5 0.5\nf 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 4 3 7 8\n")
    app = App(run, tower)
    try:
        app.wait_drawn("tower.obj")
        first, rect = model_box(app)
        run.shot("tower-first-paint", app.window)
        _, _, width, height = rect
        x0, y0, x1, y1 = first
        if y0 < 2 or y1 > height - 3 or x0 < 2 or x1 > width - 3:
            raise E2eFailure(f"the tower's first picture {first} does not fit {width}x{height}")
        if (y1 - y0) < 0.8 * height:
            raise E2eFailure(f"the tower's first picture {first} does not fill {height} rows")
        # View > Up Axis > Z: seen from -y with z up, the tower shows its square end, fitted.
        app.menu("v", "u", "z")
        time.sleep(0.5)
        end, _ = model_box(app)
        run.shot("tower-z-up", app.window)
        if not end[2] - end[0] > 2 * (x1 - x0):
            raise E2eFailure(f"with Z up the tower still stands: {end}, was {first}")
        app.menu("v", "u", "y")
        xdesk.wait_for("the tower upright again", lambda: model_box(app)[0] == first, 5)
        app.exit()
    except BaseException:
        app.kill()
        raise


def wait_render(run, name):
    render = xdesk.wait_window(r"Render with POV-Ray - .*", timeout=20)
    picture = {}

    def done():
        image = xdesk.grab_window(render)
        # Below the message and the progress bar, neither of which holds black.
        top = 56
        rect = drawn_box(image, (0, top, image.width, image.height - top), lambda p: p == (0, 0, 0))
        if not rect:
            return None
        x0, y0, x1, y1 = rect
        picture["rect"] = (x0, top + y0, x1 - x0 + 1, y1 - y0 + 1)
        picture["image"] = image
        return image if drawn_box(image, picture["rect"], lambda p: max(p) > 40) else None

    # POV-Ray's background is black; the picture is done once the model shows on it.
    xdesk.wait_for("the rendered picture", done, 60, step=0.5)
    time.sleep(0.5)
    done()
    run.shot(name, render)
    return render, picture["image"], picture["rect"]


def case_render_matches_view(run):
    if not shutil.which("povray"):
        raise E2eFailure("povray is missing (scripts/install-deps.sh installs it)")
    # A red square at z = +0.5 in front of a blue bar at z = -0.5.
    write(run, "twoquads.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n")
    quads = write(run, "twoquads.obj", "mtllib twoquads.mtl\n"
                  "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
                  "v -1 -0.15 -0.5\nv 1 -0.15 -0.5\nv 1 0.15 -0.5\nv -1 0.15 -0.5\n"
                  "usemtl red\nf 1 2 3 4\nusemtl blue\nf 5 6 7 8\n")
    app = App(run, quads)
    try:
        app.wait_drawn("twoquads.obj")
        app.key("F5")
        render, image, rect = wait_render(run, "twoquads-render")
        # Where the square and the bar overlap, off the highlight in the middle.
        x, y, w, h = rect
        r, g, b = image.pixel(x + w // 2 + w // 6, y + h // 2)
        if not (r > 2 * b and r > 60):
            raise E2eFailure(f"where both lie, the picture is {(r, g, b)}, not the red square")
        # One render window: F5 again takes its place.
        app.key("F5")
        time.sleep(1.0)
        windows = xdesk.windows(r"Render with POV-Ray - .*")
        if len(windows) != 1:
            raise E2eFailure(f"{len(windows)} render windows after a second F5")
        xdesk.key("Escape", window=windows[0])
        xdesk.wait_gone(windows[0])
        app.exit()
    except BaseException:
        app.kill()
        raise

    # After an orbit, POV-Ray's picture has the wireframe's outline.
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        x, y, width, height = xdesk.geometry(app.window)
        cx, cy = x + width // 2, y + height // 2
        xdesk.drag(cx, cy, cx + 70, cy + 40)
        time.sleep(0.5)
        wire, _ = model_box(app)
        run.shot("house-turned", app.window)
        app.key("F5")
        render, image, rect = wait_render(run, "house-render")
        seen = drawn_box(image, rect, lambda p: max(p) > 40)
        run.shot("house-wireframe-again", app.window)
        print(f"wireframe outline {wire}, POV-Ray's {seen}")
        if any(abs(a - b) > 4 for a, b in zip(wire, seen)):
            raise E2eFailure(f"POV-Ray's outline {seen} is not the wireframe's {wire}")
        xdesk.key("Escape", window=render)
        xdesk.wait_gone(render)
        app.exit()
    except BaseException:
        app.kill()
        raise


# ---- navigation and undo -----------------------------------------------------------------------

def case_undo_mirror(run):
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        front = xdesk.grab_window(app.window).rows
        mirror_x(app)
        mirror_x(app)
        mirror_x(app)
        for _ in range(3):
            app.key("ctrl+z")
        xdesk.wait_for("the picture back", lambda: xdesk.grab_window(app.window).rows == front, 5)
        ours, theirs = run.path("undone.raw"), run.path("original.raw")
        app.save_as_entry(SAVE_AS_ENTRIES.index("raw"), ours)
        run.convert(model, theirs)
        same_bytes(ours, theirs, "Undo after three mirrors")
        app.key("ctrl+y")  # Redo: mirrored once
        mirrored, theirs = run.path("redone.raw"), run.path("mirrored.raw")
        app.save_as_entry(SAVE_AS_ENTRIES.index("raw"), mirrored)
        run.convert("--mirror", "x", model, theirs)
        same_bytes(mirrored, theirs, "Redo of a mirror")
        app.exit()  # each writer clears the modified mark: nothing to ask
    except BaseException:
        app.kill()
        raise


def case_pan_and_zoom_about_pointer(run):
    model = run.sample("house.raw")
    app = App(run, model)
    try:
        app.wait_drawn("house.raw")
        x, y, width, height = xdesk.geometry(app.window)
        start, rect = model_box(app)
        cx, cy = x + width // 2, y + rect[1] + rect[3] // 2
        # The middle button drags the picture along.
        xdesk.move(cx, cy)
        xdesk.xdotool("mousedown", 2)
        for i in range(1, 9):
            xdesk.move(cx - 5 * i, cy + 3 * i)
        xdesk.xdotool("mouseup", 2)
        time.sleep(0.3)
        panned, _ = model_box(app)
        run.shot("panned", app.window)
        moved = (panned[0] - start[0], panned[1] - start[1])
        if abs(moved[0] + 40) > 2 or abs(moved[1] - 24) > 2:
            raise E2eFailure(f"a drag by (-40, 24) moved the picture by {moved}")
        # The wheel over the model's left edge: that edge stays, the rest grows.
        edge_x, edge_y = x + panned[0], y + rect[1] + (panned[1] + panned[3]) // 2
        xdesk.click(edge_x, edge_y, button=4)
        time.sleep(0.3)
        zoomed, _ = model_box(app)
        run.shot("zoomed-about-edge", app.window)
        if abs(zoomed[0] - panned[0]) > 2 or not zoomed[2] - zoomed[0] > panned[2] - panned[0]:
            raise E2eFailure(f"zooming about the left edge {panned} gave {zoomed}")
        # Keys: an arrow turns the picture, F fits it again, centred.
        before = xdesk.grab_window(app.window).rows
        app.key("Right")
        xdesk.wait_for("an arrow to turn the picture",
                       lambda: xdesk.grab_window(app.window).rows != before, 5)
        run.shot("arrow-turned", app.window)
        app.key("f")
        time.sleep(0.3)
        fitted, _ = model_box(app)
        run.shot("fitted", app.window)
        middle = (fitted[0] + fitted[2]) / 2
        if abs(middle - rect[2] / 2) > 0.1 * rect[2]:
            raise E2eFailure(f"F left the picture {fitted} off the middle of {rect}")
        app.exit()
    except BaseException:
        app.kill()
        raise


def case_missing_mtl_notice(run):
    """An OBJ whose material library is missing: the model at once, the notice in the status bar."""
    model = write(run, "lonely.obj", "# its library was not downloaded\n\nmtllib lonely.mtl\n"
                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl wood\nf 1 2 3 4\n")
    app = App(run, model)
    try:
        app.wait_drawn("lonely.obj")
        time.sleep(1.0)
        run.shot("notice", app.window)
        if xdesk.windows(BOX):
            raise E2eFailure("a notice stopped the program with a box")
        xdesk.wait_for("the notice in the log",
                       lambda: b"Couldn't open material library" in
                       open(run.path("meshwright.log"), "rb").read(), 5)
        # The status bar's notice opens View > Messages.
        image = xdesk.grab_window(app.window)
        bar = xdesk.Image(image.width, 22, image.rows[-22:])
        text = drawn_box(bar, (0, 0, image.width, 22), lambda p: p[0] < 80 and p[1] < 80)
        if not text:
            raise E2eFailure("the status bar shows no text")
        app.menu("v", "m")
        time.sleep(0.5)
        run.shot("messages", app.window)
        app.exit()
    except BaseException:
        app.kill()
        raise

CASES = {
    "open-by-keyboard": case_open_by_keyboard,
    "save-as-every-writer": case_save_as_every_writer,
    "save-changes": case_save_changes,
    "save-failures-keep-changes": case_save_failures_keep_changes,
    "dialogs-by-keyboard": case_dialogs_by_keyboard,
    "dialogs-by-mouse": case_dialogs_by_mouse,
    "group-colours": case_group_colours,
    "viewer-by-mouse": case_viewer_by_mouse,
    "print-to-pdf": case_print_to_pdf,
    "large-torus": case_large_torus,
    "render-by-f5": case_render_by_f5,
    "shading-modes": case_shading_modes,
    "mesh-preparation": case_mesh_preparation,
    "failed-read-keeps-file": case_failed_read_keeps_file,
    "save-as-suggests-a-name": case_save_as_suggests_a_name,
    "open-asks-to-save": case_open_asks_to_save,
    "unchanged-save-writes-nothing": case_unchanged_save_writes_nothing,
    "pictures": case_pictures,
    "render-matches-view": case_render_matches_view,
    "undo-mirror": case_undo_mirror,
    "pan-and-zoom-about-pointer": case_pan_and_zoom_about_pointer,
    "missing-mtl-notice": case_missing_mtl_notice,
}
CORPUS_FOLDERS = ["3ds", "dxf", "geo", "nff", "obj", "raw", "stl", "ply", "gltf"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("case", choices=list(CASES) + [f"corpus-{f}" for f in CORPUS_FOLDERS])
    for option in ("exe", "convert", "source", "work", "shots"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--corpus")
    parser.add_argument("--bench")
    args = parser.parse_args()
    for option in ("exe", "convert", "source", "work", "shots"):
        setattr(args, option, os.path.abspath(getattr(args, option)))
    if not os.environ.get("DISPLAY"):
        print(f"SKIP {args.case}: no X server; run through scripts/with-display.sh")
        return SKIP
    # A second attempt where the first fails: an X server starved by a fully loaded machine
    # can show a window late or black; a real fault fails both, and both are printed.
    attempts = max(1, int(os.environ.get("MW_E2E_ATTEMPTS", "2")))
    for attempt in range(1, attempts + 1):
        result = run_case(args, attempt, attempts)
        if result != 1:
            return result
    return 1


def run_case(args, attempt, attempts):
    if attempt > 1:  # keep the failed attempt's pictures beside the new ones
        earlier = os.path.join(args.shots, args.case)
        kept = f"{earlier}-attempt{attempt - 1}"
        shutil.rmtree(kept, ignore_errors=True)
        if os.path.isdir(earlier):
            os.rename(earlier, kept)
    run = Run(args)
    try:
        if args.case.startswith("corpus-"):
            case_corpus(run, args.case[len("corpus-"):])
        else:
            CASES[args.case](run)
    except Skip as skip:
        print(f"SKIP {args.case}: {skip}")
        return SKIP
    except (E2eFailure, subprocess.SubprocessError, OSError) as failure:
        last = run.last_shot
        try:
            run.shot("failure")
        except Exception:
            pass
        print(f"FAIL {args.case} (attempt {attempt} of {attempts}): {failure}\n"
              f"  screenshot: {run.last_shot}"
              f"{'' if last in (None, run.last_shot) else f' (last before: {last})'}\n"
              f"  program output: {run.path('meshwright.log')}")
        return 1
    print(f"PASS {args.case}: screenshots in {run.shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
