#!/usr/bin/env python3
"""Lists the desk library's functions that run from its start to the lock screen's first paint.

    tools/startup_order/refresh.py build/release

Starts the start-up bench's desk program (offscreen, with a support folder of its own) under
callgrind until the lock screen is painted and a few seconds of idling after it, then writes the
names of the functions of libapp.so it ran to startup_order.txt beside this script. The linker
places those functions together (see the top CMakeLists.txt), so a start maps a few pages of the
library's code rather than pages all across it. A stale list costs nothing but that clustering:
names the library no longer has are skipped. Run it again after a change to what starts.
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent


def executed_functions(callgrind_out: pathlib.Path, library: str) -> set[str]:
    objects: dict[str, str] = {}
    functions: dict[str, str] = {}
    current_object = None
    names: set[str] = set()
    with callgrind_out.open(errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            found = re.match(r"^(ob|cob)=\((\d+)\)(?: (.*))?$", line)
            if found:
                kind, key, name = found.groups()
                if name:
                    objects[key] = name
                if kind == "ob":
                    current_object = objects.get(key)
                continue
            found = re.match(r"^(fn|cfn)=\((\d+)\)(?: (.*))?$", line)
            if found:
                kind, key, name = found.groups()
                if name:
                    functions[key] = name
                if kind == "fn" and current_object and current_object.endswith(library):
                    names.add(functions[key])
    # Addresses without a name (the linker's stubs) cannot be placed.
    return {name for name in names if not name.startswith("0x")}


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    program = build / "bench/startup/startup_desk_probe"
    with tempfile.TemporaryDirectory() as folder:
        home = pathlib.Path(folder)
        out = home / "callgrind.out"
        env = dict(os.environ,
                   QT_QPA_PLATFORM="offscreen",
                   XDG_DATA_HOME=str(home / "data"),
                   XDG_CONFIG_HOME=str(home / "config"))
        child = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}",
             str(program)],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + 300
        assert child.stdout is not None
        for line in child.stdout:
            if line.strip() == "painted" or time.monotonic() > deadline:
                break
        # The idle seconds after the paint belong to what the lock screen keeps mapped too.
        time.sleep(5)
        child.terminate()
        child.wait(timeout=120)
        names = executed_functions(out, "libapp.so")
    if not names:
        print("no function of libapp.so was seen", file=sys.stderr)
        return 1
    (HERE / "startup_order.txt").write_text("\n".join(sorted(names)) + "\n")
    print(f"{len(names)} functions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
