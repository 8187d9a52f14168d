#!/usr/bin/env python3
"""Source guards run before every CI build.

  source_guards.py format [FILE...]   every tracked C/C++ file (or the named ones) must be
                                      exactly what clang-format 14 makes of it
  source_guards.py layers [FILE...]   includes follow the layer map:
                                      foundation <- core <- features <- app
  source_guards.py all                both
  source_guards.py includes BUILD_DIR [--full | --since REF | FILE...]
                                      sources that a unity batch of BUILD_DIR compiles also
                                      compile on their own (each includes what it uses), syntax
                                      only, side by side: those changed since the branch left
                                      REF (default: origin/main, else main; on REF itself, those
                                      of its last commit) and those that include a changed
                                      header; --full: every one; or the named files. A stamp in
                                      BUILD_DIR skips sources whose text, headers and flags are
                                      unchanged since they last passed (not with --full)
  source_guards.py selftest           shows that each guard refuses a deliberately bad file

Exit status 0 when everything passes, 1 when a guard found something, 2 on a usage error.
"""

import concurrent.futures
import contextlib
import hashlib
import io
import json
import os
import re
import shlex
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


def worker_count():
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:
        return max(1, os.cpu_count() or 1)


# clang-format takes most of its time starting up, so it checks the files in a few large batches
# side by side (one per core) rather than one process per file.
FORMAT_VIOLATION_RE = re.compile(r"^(.+?):\d+:\d+: (?:error|warning): code should be clang-formatted",
                                 re.MULTILINE)
FORMAT_BATCH = 200


def check_format(root, files):
    binary = clang_format_binary()
    batches = [files[i:i + FORMAT_BATCH] for i in range(0, len(files), FORMAT_BATCH)]
    if batches and len(batches) < worker_count():
        size = max(1, -(-len(files) // worker_count()))
        batches = [files[i:i + size] for i in range(0, len(files), size)]

    def check(batch):
        run = subprocess.run([binary, "--style=file", "--dry-run", "--Werror", "--", *batch],
                             capture_output=True, text=True, cwd=root)
        found = {os.path.normpath(m.group(1)) for m in FORMAT_VIOLATION_RE.finditer(run.stderr)}
        if run.returncode != 0 and not found:
            # clang-format itself failed (unreadable file, bad style): report the whole batch.
            sys.stderr.write(run.stderr)
            return list(batch)
        return [rel for rel in batch if os.path.normpath(rel) in found]

    with concurrent.futures.ThreadPoolExecutor(worker_count()) as pool:
        bad = [rel for found in pool.map(check, batches) for rel in found]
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


# A unity batch hides a missing include whenever an earlier file of the batch brought the
# header in, and the batches shift as files are added. Each batched source is therefore also
# compiled alone, syntax only and without the sanitizers, with its target's own flags.
UNITY_SOURCE_RE = re.compile(r"[/\\]Unity[/\\]unity_\d+_cxx\.cxx$")
UNITY_INCLUDE_RE = re.compile(r'^#include "(.+)"$', re.MULTILINE)
DROPPED_FLAGS = ("-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer", "-g")
DROPPED_WITH_VALUE = ("-o", "-c", "-MF", "-MT", "-MQ")
INCLUDE_STAMP = "include_check.stamp"


def syntax_only_command(command):
    args = shlex.split(command)
    out = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in DROPPED_WITH_VALUE:
            skip = True
        elif arg in ("-MD", "-MMD") or arg.startswith(DROPPED_FLAGS):
            continue
        else:
            out.append(arg)
    return out + ["-fsyntax-only"]


def batched_sources(build_dir):
    """(source, directory, command) for every source compiled inside a unity batch."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as handle:
        entries = json.load(handle)
    jobs = []
    for entry in entries:
        if not UNITY_SOURCE_RE.search(entry["file"]):
            continue
        with open(entry["file"], encoding="utf-8") as handle:
            sources = UNITY_INCLUDE_RE.findall(handle.read())
        base = syntax_only_command(entry["command"])
        jobs.extend((source, entry["directory"], base) for source in sources)
    return jobs


def depfile_paths(text):
    body = text.split(":", 1)[1] if ":" in text else ""
    return sorted(set(body.replace("\\\n", " ").split()))


class FileDigests:
    def __init__(self):
        self.known = {}

    def __call__(self, path):
        if path not in self.known:
            try:
                with open(path, "rb") as handle:
                    self.known[path] = hashlib.sha256(handle.read()).hexdigest()
            except OSError:
                self.known[path] = "missing"
        return self.known[path]


def stamp_digest(digests, command, deps):
    digest = hashlib.sha256("\0".join(command).encode())
    for path in deps:
        digest.update(f"\0{path}\0{digests(path)}".encode())
    return digest.hexdigest()


def git_output(root, *args):
    run = subprocess.run(["git", "-C", root, *args], capture_output=True, text=True)
    return run.stdout.strip() if run.returncode == 0 else None


def changed_files(root, since):
    """Paths (relative to root) changed since the branch left `since`, with uncommitted and
    untracked files; on `since` itself, the files of its last commit. None when there is no
    merge base to compare with."""
    refs = [since] if since else ["origin/main", "main"]
    base = None
    for ref in refs:
        base = git_output(root, "merge-base", "HEAD", ref)
        if base:
            break
    if not base:
        # A shallow clone, or a repository without that branch: nothing to compare with.
        print(f"includes: no merge base with {' or '.join(refs)}: checking every source")
        return None
    if base == git_output(root, "rev-parse", "HEAD"):
        base = git_output(root, "rev-parse", "HEAD^") or base
    changed = git_output(root, "diff", "--name-only", base) or ""
    untracked = git_output(root, "ls-files", "--others", "--exclude-standard") or ""
    return {line for line in (changed + "\n" + untracked).splitlines() if line}


def sources_touched_by(root, jobs, changed):
    """The batched sources among `changed`, and those including a changed header directly."""
    changed_paths = {os.path.realpath(os.path.join(root, rel)) for rel in changed}
    include_roots = [os.path.join(root, "src"), os.path.join(root, "tests")]
    touched = set()
    for source, _, _ in jobs:
        if os.path.realpath(source) in changed_paths:
            touched.add(source)
            continue
        with open(source, encoding="utf-8", errors="replace") as handle:
            includes = INCLUDE_RE.findall(handle.read())
        for include in includes:
            for folder in [os.path.dirname(source), *include_roots]:
                if os.path.realpath(os.path.join(folder, include)) in changed_paths:
                    touched.add(source)
    return touched


def check_includes(root, build_dir, files, full, since):
    jobs = batched_sources(build_dir)
    if files:
        wanted = {os.path.realpath(os.path.join(root, f)) for f in files}
        jobs = [job for job in jobs if os.path.realpath(job[0]) in wanted]
    elif not full:
        changed = changed_files(root, since)
        if changed is not None:
            touched = sources_touched_by(root, jobs, changed)
            jobs = [job for job in jobs if job[0] in touched]
    stamp_path = os.path.join(build_dir, INCLUDE_STAMP)
    stamp = {}
    if not full and os.path.exists(stamp_path):
        with open(stamp_path, encoding="utf-8") as handle:
            stamp = json.load(handle)
    digests = FileDigests()
    todo = []
    for source, directory, base in jobs:
        command = base + [source]
        known = stamp.get(source)
        if known and known["digest"] == stamp_digest(digests, command, known["deps"]):
            continue
        todo.append((source, directory, command))

    def check(job):
        source, directory, command = job
        with tempfile.NamedTemporaryFile("r", suffix=".d") as depfile:
            run = subprocess.run(command + ["-MD", "-MF", depfile.name], cwd=directory,
                                 capture_output=True, text=True)
            deps = depfile_paths(depfile.read()) if run.returncode == 0 else []
        return source, command, run, deps

    bad = []
    with concurrent.futures.ThreadPoolExecutor(worker_count()) as pool:
        for source, command, run, deps in pool.map(check, todo):
            if run.returncode != 0:
                bad.append(source)
                stamp.pop(source, None)
                sys.stdout.write(run.stdout + run.stderr)
                print(f"{os.path.relpath(source, root)}: does not compile on its own "
                      "(include what it uses)")
            else:
                stamp[source] = {"deps": deps,
                                 "digest": stamp_digest(digests, command, deps)}
    with open(stamp_path, "w", encoding="utf-8") as handle:
        json.dump(stamp, handle)
    print(f"includes: {len(todo)} sources compiled alone ({len(jobs) - len(todo)} unchanged since "
          f"they passed), {len(bad)} failed")
    return not bad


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
    results.append(("a source that leans on its batch for an include is refused",
                    selftest_includes()))
    for name, passed in results:
        print(("ok   " if passed else "FAIL ") + name)
    return all(passed for _, passed in results)


def selftest_includes():
    """A batch of two sources compiles; the second alone does not (it uses std::vector without
    including it), and only the second is refused."""
    with tempfile.TemporaryDirectory() as scratch:
        batch_dir = os.path.join(scratch, "build", "Unity")
        os.makedirs(batch_dir)
        sources = {"a.cpp": "#include <vector>\n\nint a() { return 1; }\n",
                   "b.cpp": "int b() { return int(std::vector<int>(2).size()); }\n"}
        for name, text in sources.items():
            with open(os.path.join(scratch, name), "w", encoding="utf-8") as handle:
                handle.write(text)
        batch = os.path.join(batch_dir, "unity_0_cxx.cxx")
        with open(batch, "w", encoding="utf-8") as handle:
            handle.write("".join(f'#include "{os.path.join(scratch, n)}"\n' for n in sources))
        command = f"c++ -std=c++20 -Wall -Werror -o b.o -c {shlex.quote(batch)}"
        with open(os.path.join(scratch, "build", "compile_commands.json"), "w",
                  encoding="utf-8") as handle:
            json.dump([{"directory": scratch, "command": command, "file": batch}], handle)
        batch_compiles = subprocess.run(shlex.split(command) + ["-fsyntax-only"], cwd=scratch,
                                        capture_output=True).returncode == 0
        build = os.path.join(scratch, "build")
        with contextlib.redirect_stdout(io.StringIO()) as report:
            refused = not check_includes(scratch, build, [], True, None)
        with contextlib.redirect_stdout(io.StringIO()):
            alone_passes = check_includes(scratch, build, ["a.cpp"], True, None)
        return (batch_compiles and refused and alone_passes
                and "b.cpp: does not compile on its own" in report.getvalue()
                and "a.cpp: does not" not in report.getvalue())


def main(argv):
    if len(argv) < 2 or argv[1] not in ("format", "layers", "all", "includes", "selftest"):
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "selftest":
        return 0 if selftest() else 1
    if command == "includes":
        if len(argv) < 3:
            print(__doc__, file=sys.stderr)
            return 2
        options = argv[3:]
        full = "--full" in options
        since = None
        if "--since" in options:
            at = options.index("--since")
            if at + 1 >= len(options):
                print(__doc__, file=sys.stderr)
                return 2
            since = options[at + 1]
            del options[at:at + 2]
        named = [arg for arg in options if arg != "--full"]
        return 0 if check_includes(ROOT, argv[2], named, full, since) else 1
    files = argv[2:] or tracked_sources(ROOT)
    ok = True
    if command in ("layers", "all"):
        ok = check_layers(ROOT, files) and ok
    if command in ("format", "all"):
        ok = check_format(ROOT, files) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
