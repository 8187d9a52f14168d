#!/usr/bin/env python3
"""Builds each probe (and each VARIANT of it) with g++ 12 at -O0, -O2 and -O3 (the release desk's
level) and with clang 16 at -O0 and -O2, all with AddressSanitizer, runs it and prints one line
per build: clean, or the first error AddressSanitizer (or the signal) reports.

  run_probes.py [--named-first] [PROBE.cpp...]
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMPILERS = (("g++-12 -O0", ["g++-12", "-O0"]), ("g++-12 -O2", ["g++-12", "-O2"]),
             ("g++-12 -O3", ["g++-12", "-O3"]), ("clang++-16 -O0", ["clang++-16", "-O0"]),
             ("clang++-16 -O2", ["clang++-16", "-O2"]))


def variants(path):
    with open(path, encoding="utf-8") as handle:
        found = sorted({int(v) for v in re.findall(r"VARIANT == (\d+)", handle.read())})
    return ([1] + [v for v in found if v != 1]) if found else [None]


def outcome(scratch, source, variant, compiler, named_first):
    label, command = compiler
    name = f"{os.path.basename(source)}.{variant}.{label.replace(' ', '_')}"
    binary = os.path.join(scratch, name)
    flags = ["-std=c++20", "-g", "-fsanitize=address", "-fno-omit-frame-pointer", "-o", binary]
    if variant is not None:
        flags.append(f"-DVARIANT={variant}")
    if named_first:
        flags.append("-DNAMED_FIRST")
    build = subprocess.run(command + flags + [source], capture_output=True, text=True)
    if build.returncode != 0:
        return "does not compile: " + build.stderr.strip().splitlines()[-1]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run([binary], capture_output=True, text=True, env=env, timeout=60)
    report = re.search(r"ERROR: AddressSanitizer: (attempting [\w-]+|[\w-]+)", run.stderr)
    if report:
        what = report.group(1)
        if what == "SEGV":
            zero = re.search(r"pc 0x0+ ", run.stderr)
            what += " (a jump to address 0)" if zero else ""
        return what
    if run.returncode < 0:
        return f"signal {-run.returncode}"
    return "clean" if run.returncode == 0 else f"exit {run.returncode}"


def main(args):
    named_first = "--named-first" in args
    sources = [a for a in args if a.endswith(".cpp")] or sorted(
        f for f in os.listdir(HERE) if re.match(r"(\d\d_|control_).*\.cpp$", f))
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = []
        for source in sources:
            path = os.path.join(HERE, os.path.basename(source))
            for variant in variants(path):
                for compiler in COMPILERS:
                    jobs.append(((os.path.basename(source), variant, compiler[0]),
                                 pool.submit(outcome, scratch, path, variant, compiler,
                                             named_first)))
        for (source, variant, label), job in jobs:
            shown = source if variant is None else f"{source} VARIANT={variant}"
            print(f"{shown:45} {label:15} {job.result()}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
