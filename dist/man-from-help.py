#!/usr/bin/env python3
"""Writes a program's man page from its own --help text, so the two never differ.

Usage: man-from-help.py PROGRAM SUMMARY OUTPUT
       man-from-help.py --check PROGRAM MANPAGE

The help text is read as: "Usage:" lines (the synopsis); paragraphs (the description); a line
ending in ":" followed by lines that start with a dash (a group of options, each "  -x, --name
ARG   what it does", continued on more deeply indented lines); a paragraph that begins "Exit
status:". --check fails when an option of the help text is missing from the page's options.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"^\s+(-\S.*?)(?:\s{2,}(\S.*))?$")
OPTION_NAME = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def run(program, argument):
    return subprocess.run([program, argument], check=True, capture_output=True,
                          text=True).stdout


def roff_text(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def roff_term(term):
    # "-v, --verbose" or "--rotate X,Y,Z": names bold, arguments italic.
    parts = []
    for part in term.split(", "):
        name, _, argument = part.partition(" ")
        text = "\\fB" + roff_text(name) + "\\fR"
        if argument:
            text += " \\fI" + roff_text(argument) + "\\fR"
        parts.append(text)
    return ", ".join(parts)


def parse(help_text):
    lines = help_text.splitlines()
    synopsis, description, groups, status = [], [], [], []
    i = 0
    while i < len(lines) and (lines[i].startswith("Usage: ") or (synopsis and lines[i].strip())):
        synopsis.append(lines[i].strip().removeprefix("Usage: "))
        i += 1
    target = description
    while i < len(lines):
        line = lines[i]
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if line and not line[0].isspace() and line.endswith(":") and OPTION.match(following):
            groups.append((line[:-1], []))
            target = None
        elif groups and target is None and OPTION.match(line):
            term, what = OPTION.match(line).groups()
            groups[-1][1].append([term.strip(), what or ""])
        elif groups and target is None and line.startswith("   ") and groups[-1][1]:
            groups[-1][1][-1][1] += " " + line.strip()
        elif line.startswith("Exit status:"):
            target = status
            status.append(line.removeprefix("Exit status:").strip())
        else:
            if target is None:
                target = description
            target.append(line.strip())
        i += 1
    return synopsis, description, groups, status


def paragraphs(lines):
    text, out = [], []
    for line in lines + [""]:
        if line:
            text.append(roff_text(line))
        elif text:
            out.append(".PP\n" + "\n".join(text))
            text = []
    return "\n".join(out)


def write(program, summary, output):
    help_text = run(program, "--help")
    version = run(program, "--version").split()
    name = program.rsplit("/", 1)[-1]
    synopsis, description, groups, status = parse(help_text)
    page = [".TH %s 1 \"\" \"Polyvane %s\" \"User Commands\"" %
            (roff_text(name.upper()), version[1] if len(version) > 1 else ""),
            ".SH NAME", "%s \\- %s" % (roff_text(name), roff_text(summary)),
            ".SH SYNOPSIS"]
    for k, usage in enumerate(synopsis):
        if k:
            page.append(".br")
        program_name, _, rest = usage.partition(" ")
        page.append("\\fB%s\\fR %s" % (roff_text(program_name), roff_text(rest)))
    page += [".SH DESCRIPTION", paragraphs(description), ".SH OPTIONS"]
    for heading, options in groups:
        page.append(".SS " + roff_text(heading))
        for term, what in options:
            page += [".TP", roff_term(term)]
            if what:
                page.append(roff_text(what))
    if status:
        page += [".SH EXIT STATUS", paragraphs(status).removeprefix(".PP\n")]
    page += [".SH SEE ALSO", ".BR meshwright (1)"]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(line for line in page if line) + "\n")


def check(program, manpage):
    help_text = run(program, "--help")
    with open(manpage, encoding="utf-8") as page:
        text = page.read()
    options = text.split("\n.SH OPTIONS\n", 1)[-1].split("\n.SH ", 1)[0].replace("\\-", "-")
    wanted = {m.group(1) for line in help_text.splitlines() if OPTION.match(line)
              for m in OPTION_NAME.finditer(OPTION.match(line).group(1))}
    missing = sorted(o for o in wanted if not re.search(r"\\fB" + re.escape(o) + r"\\fR", options))
    if missing:
        sys.exit("%s: options of %s --help missing: %s" % (manpage, program, " ".join(missing)))
    print("%d options of %s --help in %s" % (len(wanted), program, manpage))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        check(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4:
        write(*sys.argv[1:])
    else:
        sys.exit(__doc__)
