#!/usr/bin/env python3
"""Source guards run before every CI build.

  source_guards.py format [FILE...]   every tracked C/C++ file (or the named ones) must be
                                      exactly what clang-format 14 makes of it
  source_guards.py layers [FILE...]   includes follow the layer map:
                                      foundation <- core <- features <- app
  source_guards.py labels [FILE...]   every label made under src/ states its text format, never
                                      Qt::AutoText (server text must not render as markup)
  source_guards.py all                all three
  source_guards.py selftest           shows that each guard refuses a deliberately bad file

Exit status 0 when everything passes, 1 when a guard found something, 2 on a usage error.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECKED_FOLDERS = ("src", "tests", "tools", "bench", "linux", "windows")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")

# Rank of each top folder under src/: a file may include headers of its own rank or lower.
# The engine, the plug-ins, routing and the entry point sit with the application.
LAYER_RANKS = {
    "foundation": 0,
    "core": 1,
    "features": 2,
    "app": 3,
    "engine": 3,
    "plugins": 3,
    "routing": 3,
}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def clang_format_binary():
    for name in ("clang-format-14", "clang-format"):
        path = shutil.which(name)
        if path:
            version = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
            if "version 14." in version:
                return path
    sys.exit("source_guards: clang-format 14 is needed (apt-get install clang-format-14)")


def tracked_sources(root):
    out = subprocess.run(
        ["git", "-C", root, "ls-files", "--", *CHECKED_FOLDERS],
        capture_output=True, text=True, check=True).stdout
    # A tracked file deleted in the working tree is no longer part of what is built.
    return [f for f in out.splitlines()
            if f.endswith(SOURCE_SUFFIXES) and os.path.exists(os.path.join(root, f))]


def check_format(root, files):
    binary = clang_format_binary()
    bad = []
    for rel in files:
        path = os.path.join(root, rel)
        with open(path, "rb") as handle:
            original = handle.read()
        formatted = subprocess.run(
            [binary, "--style=file", "--assume-filename=" + path],
            input=original, capture_output=True, check=True, cwd=root).stdout
        if formatted != original:
            bad.append(rel)
    for rel in bad:
        print(f"{rel}: not formatted (run: clang-format-14 -i {rel})")
    return not bad


def layer_of(rel):
    """(layer, feature) of a path under src/, or None outside the layered code."""
    parts = rel.split("/")
    if len(parts) < 2 or parts[0] != "src":
        return None
    layer = parts[1]
    if layer not in LAYER_RANKS:
        return ("app", None) if len(parts) == 2 else None
    feature = parts[2] if layer == "features" and len(parts) > 3 else None
    return (layer, feature)


def include_problem(rel, include):
    source = layer_of(rel)
    target = layer_of("src/" + include)
    if source is None or target is None or include.count("/") == 0:
        return None
    (source_layer, source_feature), (target_layer, target_feature) = source, target
    if LAYER_RANKS[target_layer] > LAYER_RANKS[source_layer]:
        return f"{source_layer} must not include {target_layer}"
    parts = include.split("/")
    if (target_layer == "features" and source_layer == "features"
            and target_feature != source_feature and len(parts) > 2
            and parts[2] == "presentation"):
        return "a feature must not include another feature's presentation/"
    return None


def check_layers(root, files):
    ok = True
    for rel in files:
        if not rel.startswith("src/"):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for match in INCLUDE_RE.finditer(text):
            problem = include_problem(rel, match.group(1))
            if problem:
                line = text.count("\n", 0, match.start()) + 1
                print(f"{rel}:{line}: {problem}: \"{match.group(1)}\"")
                ok = False
    return ok


# A label made in code: `new QLabel(` or a subclass's `: QLabel(` base. Its text format is set
# within the next lines, by the maker or through deskStyleLabel (which makes it plain text).
LABEL_MADE_RE = re.compile(r"(?:\bnew\s+QLabel\s*\(|[:,]\s*QLabel\s*\()")
LABEL_FORMAT_RE = re.compile(
    r"setTextFormat\s*\(\s*Qt::(PlainText|RichText|MarkdownText)\s*\)|\bdeskStyleLabel\s*\(")
LABEL_FORMAT_WINDOW = 8


def check_label_formats(root, files):
    ok = True
    for rel in files:
        if not rel.startswith("src/"):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            lines = handle.read().split("\n")
        for number, line in enumerate(lines):
            if not LABEL_MADE_RE.search(line):
                continue
            window = "\n".join(lines[number:number + LABEL_FORMAT_WINDOW])
            if not LABEL_FORMAT_RE.search(window):
                print(f"{rel}:{number + 1}: a label left to Qt::AutoText (set Qt::PlainText: "
                      f"server text must not render as markup)")
                ok = False
    return ok


def selftest_labels(scratch, write):
    """The label guard passes a label with its format set and refuses one left to Qt."""
    def refuses(text):
        write("src/core/w/label.cpp", text)
        return not check_label_formats(scratch, ["src/core/w/label.cpp"])
    plain = "auto *l = new QLabel(text, this);\nl->setTextFormat(Qt::PlainText);\n"
    sub = "Elided::Elided(QWidget *p) : QLabel(p)\n{\n    setTextFormat(Qt::PlainText);\n}\n"
    return [
        ("a label with its format set passes", not refuses(plain) and not refuses(sub)),
        ("a bad file is refused: labels", refuses("auto *l = new QLabel(serverText, this);\n")),
        ("a bad file is refused: labels (auto)",
         refuses("auto *l = new QLabel(t);\nl->setTextFormat(Qt::AutoText);\n")),
        ("a bad file is refused: labels (subclass)",
         refuses("Elided::Elided(QWidget *p) : QLabel(p) {}\n")),
    ]


def selftest():
    """Each guard must pass a good tree and refuse a bad file in a scratch repository."""
    results = []
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(ROOT, ".clang-format"), scratch)
        subprocess.run(["git", "init", "-q", scratch], check=True)
        good = {
            "src/foundation/a/a.h": "#pragma once\n\nint a();\n",
            "src/core/b/b.h": '#pragma once\n\n#include "foundation/a/a.h"\n',
            "src/features/x/presentation/x_page.h": "#pragma once\n",
            "src/features/x/application/x_service.h": "#pragma once\n",
            "src/features/y/presentation/y_page.h":
                '#pragma once\n\n#include "features/x/application/x_service.h"\n',
        }
        bad = {
            "layers": ("src/foundation/a/c.h", '#pragma once\n\n#include "core/b/b.h"\n'),
            "layers (feature)": ("src/features/y/presentation/z.h",
                                 '#pragma once\n\n#include "features/x/presentation/x_page.h"\n'),
            "format": ("src/core/b/d.cpp", "int  d( ) {return 1;}\n"),
        }

        def write(rel, text):
            path = os.path.join(scratch, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            subprocess.run(["git", "-C", scratch, "add", rel], check=True)

        def run_both():
            files = tracked_sources(scratch)
            return check_layers(scratch, files), check_format(scratch, files)

        for rel, text in good.items():
            write(rel, text)
        results.append(("a good tree passes", run_both() == (True, True)))
        for name, (rel, text) in bad.items():
            write(rel, text)
            layers_ok, format_ok = run_both()
            refused = not format_ok if name == "format" else not layers_ok
            results.append((f"a bad file is refused: {name}", refused))
            os.remove(os.path.join(scratch, rel))
            subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", rel], check=True)
        results.extend(selftest_labels(scratch, write))
    for name, passed in results:
        print(("ok   " if passed else "FAIL ") + name)
    return all(passed for _, passed in results)


def main(argv):
    if len(argv) < 2 or argv[1] not in ("format", "layers", "labels", "all", "selftest"):
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "selftest":
        return 0 if selftest() else 1
    files = argv[2:] or tracked_sources(ROOT)
    ok = True
    if command in ("layers", "all"):
        ok = check_layers(ROOT, files) and ok
    if command in ("format", "all"):
        ok = check_format(ROOT, files) and ok
    if command in ("labels", "all"):
        ok = check_label_formats(ROOT, files) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
