#!/usr/bin/env python3
"""Checks what the project installs beside its programs, with the tools a desktop uses.

  check-dist.py man PAGE...                  man renders every page without a warning
  check-dist.py desktop ENTRY MIME MESHWRIGHT the entry passes desktop-file-validate and
                                             opens every format `MESHWRIGHT --help` reads;
                                             the thumbnailer beside it draws the same types
  check-dist.py mime MIME                    update-mime-database takes the file silently
  check-dist.py package BUILD                cpack -G DEB makes meshwright_VERSION_ARCH.deb
                                             with both programs, Depends from the binaries
  check-dist.py install BUILD                an installed tree has every file, nothing
                                             but data beyond them, and its programs run

Exit 77 (skipped) when the tool a check needs is not installed.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def need(tool):
    if not shutil.which(tool):
        print("%s is not installed (scripts/install-deps.sh installs it)" % tool)
        sys.exit(SKIP)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def fail(message):
    sys.exit("FAILED: " + message)


def check_man(pages):
    need("man")
    for page in pages:
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        r = run(["man", "--warnings", "-l", page], env=env)
        if r.returncode != 0 or r.stderr.strip() or not r.stdout.strip():
            fail("man -l %s (exit %d):\n%s" % (page, r.returncode, r.stderr))
        print("%s renders without warnings" % page)


def mime_globs(paths):
    globs = {}
    for path in paths:
        for node in ET.parse(path).getroot().iter(MIME_NS + "mime-type"):
            for pattern in node.iter(MIME_NS + "glob"):
                globs.setdefault(pattern.get("pattern").lower(), set()).add(node.get("type"))
    return globs


def check_desktop(entry, mime, meshwright):
    need("desktop-file-validate")
    r = run(["desktop-file-validate", entry])
    if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
        fail("desktop-file-validate %s:\n%s%s" % (entry, r.stdout, r.stderr))
    with open(entry, encoding="utf-8") as f:
        listed = set(re.search(r"^MimeType=(.*)$", f.read(), re.M).group(1).strip(";").split(";"))
    # The formats read are the "(*.ext)" names between the INPUT and OUTPUT entries of --help.
    help_lines = run([meshwright, "--help"]).stdout.splitlines()
    start = next(k for k, line in enumerate(help_lines) if line.startswith("  INPUT "))
    end = next(k for k, line in enumerate(help_lines) if line.startswith("  OUTPUT "))
    patterns = re.findall(r"\((\*\.\w+)\)", "\n".join(help_lines[start:end]))
    if not patterns:
        fail("no formats found in %s --help" % meshwright)
    globs = mime_globs([mime] + glob.glob("/usr/share/mime/packages/freedesktop.org.xml"))
    missing = [p for p in patterns if not globs.get(p, set()) & listed]
    if missing:
        fail("%s opens no MIME type for %s" % (entry, " ".join(missing)))
    # The thumbnailer beside it draws what the program opens.
    thumbnailer = os.path.join(os.path.dirname(entry), "meshwright.thumbnailer")
    with open(thumbnailer, encoding="utf-8") as f:
        drawn = set(re.search(r"^MimeType=(.*)$", f.read(), re.M).group(1).strip(";").split(";"))
    if drawn != listed:
        fail("%s draws %s, %s opens %s" % (thumbnailer, sorted(drawn), entry, sorted(listed)))
    print("%s is valid and opens every format read; the thumbnailer draws them" % entry)


def check_mime(mime):
    need("update-mime-database")
    with tempfile.TemporaryDirectory() as data:
        os.makedirs(os.path.join(data, "mime", "packages"))
        shutil.copy(mime, os.path.join(data, "mime", "packages"))
        r = run(["update-mime-database", os.path.join(data, "mime")],
                env=dict(os.environ, XDG_DATA_DIRS=data, XDG_DATA_HOME=data))
        if r.returncode != 0 or r.stderr.strip() or r.stdout.strip():
            fail("update-mime-database with %s:\n%s%s" % (mime, r.stdout, r.stderr))
    print("%s is taken by update-mime-database" % mime)


INSTALLED = [
    "usr/bin/meshwright",
    "usr/bin/meshwright-convert",
    "usr/share/meshwright/meshwright.html",
    "usr/share/man/man1/meshwright.1.gz",
    "usr/share/man/man1/meshwright-convert.1.gz",
    "usr/share/bash-completion/completions/meshwright-convert",
    "usr/share/applications/meshwright.desktop",
    "usr/share/icons/hicolor/scalable/apps/meshwright.svg",
    "usr/share/mime/packages/meshwright.xml",
    "usr/share/thumbnailers/meshwright.thumbnailer",
    "usr/share/doc/meshwright/copyright",
    "usr/share/doc/meshwright/CHANGELOG.md",
]


PYTHON_DIR = "usr/lib/python3/dist-packages/meshwright"
PYTHON_FILES = ["__init__.py", "__main__.py", "dask.py", "_meshwright.pyi", "py.typed"]


def expected_files(build):
    """What the build installs: the Python module too where it was built."""
    files = list(INSTALLED)
    module = glob.glob(os.path.join(build, "python", "meshwright", "_meshwright*.so"))
    if module:
        files += [os.path.join(PYTHON_DIR, f) for f in PYTHON_FILES]
        files.append(os.path.join(PYTHON_DIR, os.path.basename(module[0])))
    return files


def check_python(root):
    """The module imports from the installed tree alone, with Debian's interpreter."""
    if not os.path.isdir(os.path.join(root, PYTHON_DIR)):
        return
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples",
                          "house.raw")
    r = run(["/usr/bin/python3", "-c",
             "import meshwright, sys; m = meshwright.read(sys.argv[1]); "
             "assert meshwright.__file__.startswith(sys.argv[2]), meshwright.__file__; "
             "print(m.info()['polygons'])", sample, root],
            env=dict(os.environ, PYTHONPATH=os.path.join(root, os.path.dirname(PYTHON_DIR))))
    if r.returncode != 0 or r.stdout.strip() != "14":
        fail("installed Python module:\n" + r.stdout + r.stderr)


def check_install(build):
    with tempfile.TemporaryDirectory() as root:
        r = run(["cmake", "--install", build, "--prefix", "/usr"],
                env=dict(os.environ, DESTDIR=root))
        if r.returncode != 0:
            fail("cmake --install:\n" + r.stdout + r.stderr)
        present = sorted(os.path.relpath(os.path.join(d, f), root)
                         for d, _, files in os.walk(root) for f in files)
        installed = expected_files(build)
        missing = sorted(set(installed) - set(present))
        # More data is welcome; anything else (libraries, headers) has no place in the package.
        stray = sorted(p for p in set(present) - set(installed) if not p.startswith("usr/share/"))
        if missing or stray:
            fail("installed tree: missing %s, not expected %s" % (missing, stray))
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        bin_dir = os.path.join(root, "usr", "bin")
        for command, expected in ((["meshwright", "--version"], "Polyvane 2.5\n"),
                                  (["meshwright-convert", "--help"], "Usage: meshwright-convert"),
                                  (["meshwright", "--help"], "Usage: meshwright")):
            r = run([os.path.join(bin_dir, command[0])] + command[1:], env=env)
            if r.returncode != 0 or not r.stdout.startswith(expected):
                fail("installed %s (exit %d):\n%s%s" % (" ".join(command), r.returncode, r.stdout,
                                                        r.stderr))
        # The installed converter converts the sample beside nothing of the build tree.
        sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples",
                              "house.raw")
        out = os.path.join(root, "house.pov")
        r = run([os.path.join(bin_dir, "meshwright-convert"), sample, out], env=env)
        if r.returncode != 0 or not os.path.getsize(out):
            fail("installed meshwright-convert house.raw house.pov:\n" + r.stderr)
        check_python(root)
    print("installed tree complete; its programs run from it")


def check_package(build):
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "file"):
        need(tool)
    with tempfile.TemporaryDirectory() as work:
        r = run(["cpack", "-G", "DEB", "-B", work, "--config",
                 os.path.join(build, "CPackConfig.cmake")])
        debs = glob.glob(os.path.join(work, "*.deb"))
        if r.returncode != 0 or len(debs) != 1:
            fail("cpack -G DEB:\n" + r.stdout + r.stderr)
        deb = debs[0]
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        if os.path.basename(deb) != "meshwright_2.5.0_%s.deb" % arch:
            fail("package named " + os.path.basename(deb))
        fields = dict(re.findall(r"^(\w[\w-]*): (.*)$", run(["dpkg-deb", "-f", deb]).stdout, re.M))
        wanted = {"Package": "meshwright", "Version": "2.5.0", "Section": "graphics",
                  "Suggests": "povray"}
        wrong = {k: fields.get(k) for k, v in wanted.items() if fields.get(k) != v}
        # The desktop program's Qt and the simplifier's library, both linked dynamically.
        depends = fields.get("Depends", "")
        if wrong or "libqt6widgets6" not in depends or "libmeshoptimizer2d" not in depends or \
                not fields.get("Maintainer"):
            fail("package fields: %s" % fields)
        listing = run(["dpkg-deb", "-c", deb]).stdout
        for path in expected_files(build):
            if not re.search(r" \./%s$" % re.escape(path), listing, re.M):
                fail("package lacks %s:\n%s" % (path, listing))
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        r = run([os.path.join(root, "usr", "bin", "meshwright-convert"), "--version"])
        if r.returncode != 0 or "2.5" not in r.stdout:
            fail("unpacked meshwright-convert --version:\n" + r.stderr)
        check_python(root)
        print("%s (%d bytes): Depends: %s" % (os.path.basename(deb), os.path.getsize(deb),
                                             fields["Depends"]))


if __name__ == "__main__":
    checks = {"man": (check_man, None), "desktop": (check_desktop, 3), "mime": (check_mime, 1),
              "install": (check_install, 1), "package": (check_package, 1)}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    check, count = checks[sys.argv[1]]
    arguments = sys.argv[2:]
    if count is None:
        check(arguments)
    elif len(arguments) == count:
        check(*arguments)
    else:
        sys.exit(__doc__)
