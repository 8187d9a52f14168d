#!/usr/bin/env python3
"""Runs the coroutine guard plug-in over every probe: each form (and each VARIANT of it) must be
refused with the guard's own error, its named-first rewrite (-DNAMED_FIRST) and the controls
must compile.

  check_guard.py PLUGIN.so [CLANG++]
"""

import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GUARD_ERROR = "(the coroutine guard: g++ 12"


def variants(path):
    with open(path, encoding="utf-8") as handle:
        found = sorted({int(v) for v in re.findall(r"VARIANT == (\d+)", handle.read())})
    return ([1] + [v for v in found if v != 1]) if found else [None]


def compile_probe(compiler, plugin, path, variant, named_first):
    command = [compiler, "-std=c++20", "-fsyntax-only", f"-fplugin={plugin}", path]
    if variant is not None:
        command.append(f"-DVARIANT={variant}")
    if named_first:
        command.append("-DNAMED_FIRST")
    run = subprocess.run(command, capture_output=True, text=True)
    return run.returncode, run.stderr


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    plugin = os.path.abspath(args[0])
    compiler = args[1] if len(args) > 1 else "clang++-16"
    cases = []
    for name in sorted(os.listdir(HERE)):
        path = os.path.join(HERE, name)
        if re.match(r"\d\d_.*\.cpp$", name):
            for variant in variants(path):
                cases.append((name, variant, False, True))
                cases.append((name, variant, True, False))
        elif re.match(r"control_.*\.cpp$", name):
            for variant in variants(path):
                cases.append((name, variant, False, False))
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = [(case, pool.submit(compile_probe, compiler, plugin, os.path.join(HERE, case[0]), case[1],
                                   case[2])) for case in cases]
        for (name, variant, named_first, refused), job in jobs:
            code, errors = job.result()
            shown = name + ("" if variant is None else f" VARIANT={variant}") + (
                " (named first)" if named_first else "")
            if refused and (code == 0 or GUARD_ERROR not in errors):
                print(f"{shown}: the guard let it through\n{errors}")
                failures += 1
            elif not refused and code != 0:
                print(f"{shown}: refused, but it is safe\n{errors}")
                failures += 1
            elif refused:
                line = next((l for l in errors.splitlines() if GUARD_ERROR in l), "")
                print(f"{shown}: refused: {line.split(': error: ', 1)[-1].split(' (the coroutine guard')[0]}")
            else:
                print(f"{shown}: accepted")
    print(f"{len(cases) - failures} of {len(cases)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
