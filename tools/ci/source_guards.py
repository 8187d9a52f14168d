#!/usr/bin/env python3
"""Source guards run before every CI build.

  source_guards.py format [FILE...]   every tracked C/C++ file (or the named ones) must be
                                      exactly what clang-format 14 makes of it
  source_guards.py layers [FILE...]   includes follow the layer map:
                                      foundation <- core <- features <- app
  source_guards.py nonjoiner [FILE...] Persian words that need the zero-width non-joiner
                                      (U+200C) are written with it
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


# Common words of the desk's texts, each written with the zero-width non-joiner (U+200C) that
# Persian orthography puts in it. A source line holding one of them without it is refused; a
# line that means the bare form (a folded search key) says "nonjoiner-guard: allow" on itself or
# on the line before.
NONJOINER = "\u200c"
NONJOINER_WORDS = (
    "آماده‌سازی", "ارسال‌نشده", "اقدام‌ها", "به‌روزرسانی", "به‌صورت", "بی‌نتیجه", "تازه‌ای",
    "تداخل‌ها", "تلاش‌های", "توان‌بخشی", "ثبت‌نام", "جابه‌جا", "جست‌وجو", "دست‌کم", "ذخیره‌شده",
    "راه‌اندازی", "زمان‌بندی", "شعبه‌ها", "صفحه‌کلید", "طولانی‌تر", "نتیجه‌ای", "نوبت‌ها",
    "همگام‌سازی", "پاک‌سازی", "پرداخت‌ها", "پرونده‌های", "کارت‌خوان", "کوچک‌شده", "یک‌بارمصرف",
    "می‌شود", "می‌شوند", "می‌توانید", "می‌توان", "می‌کند", "می‌کنید", "می‌ماند", "می‌مانند",
    "می‌پذیرید", "می‌روم", "می‌دهد", "می‌دهید", "می‌خواهید", "می‌آید", "می‌رسد", "نمی‌شود",
    "نمی‌توان", "درخواست‌ها", "پیام‌ها", "کلینیک‌ها", "یادداشت‌ها",
    "هفته‌ها", "ساعت‌ها", "دستگاه‌ها", "حساب‌ها", "گزارش‌ها", "فایل‌ها",
    "بی‌نام", "بی‌پاسخ", "پیش‌نویس", "پیش‌فرض", "برنامه‌ریزی", "ویژگی‌ها", "نسخه‌ها",
)
NONJOINER_ALLOW = "nonjoiner-guard: allow"


def check_nonjoiner(root, files):
    bare = {w.replace(NONJOINER, ""): w for w in NONJOINER_WORDS if NONJOINER in w}
    ok = True
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            lines = handle.read().split("\n")
        for number, line in enumerate(lines, 1):
            previous = lines[number - 2] if number > 1 else ""
            if NONJOINER_ALLOW in line or NONJOINER_ALLOW in previous:
                continue
            for word, written in bare.items():
                if word in line:
                    print(f"{rel}:{number}: \"{word}\" needs the zero-width non-joiner: "
                          f"\"{written.replace(NONJOINER, '<ZWNJ>')}\"")
                    ok = False
    return ok


def selftest_nonjoiner(scratch_write, scratch, files_of):
    """The non-joiner guard passes the good tree and refuses a text that lost its non-joiner."""
    results = [("nonjoiner: a good tree passes", check_nonjoiner(scratch, files_of()))]
    scratch_write("src/core/b/texts.h",
                  '#pragma once\ninline constexpr const char *kSync = "همگامسازی";\n')
    results.append(("a bad file is refused: nonjoiner", not check_nonjoiner(scratch, files_of())))
    scratch_write("src/core/b/texts.h",
                  '#pragma once\n// nonjoiner-guard: allow\ninline const char *kKey = "میشود";\n')
    results.append(("nonjoiner: an allowed bare form passes",
                    check_nonjoiner(scratch, files_of())))
    os.remove(os.path.join(scratch, "src/core/b/texts.h"))
    subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", "src/core/b/texts.h"],
                   check=True)
    return results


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
        results.extend(selftest_nonjoiner(write, scratch, lambda: tracked_sources(scratch)))
    for name, passed in results:
        print(("ok   " if passed else "FAIL ") + name)
    return all(passed for _, passed in results)


def main(argv):
    if len(argv) < 2 or argv[1] not in ("format", "layers", "nonjoiner", "all", "selftest"):
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "selftest":
        return 0 if selftest() else 1
    files = argv[2:] or tracked_sources(ROOT)
    ok = True
    if command in ("layers", "all"):
        ok = check_layers(ROOT, files) and ok
    if command in ("nonjoiner", "all"):
        ok = check_nonjoiner(ROOT, files) and ok
    if command in ("format", "all"):
        ok = check_format(ROOT, files) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
