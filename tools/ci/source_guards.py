#!/usr/bin/env python3
"""Source guards run before every CI build.

  source_guards.py format [FILE...]   every tracked C/C++ file (or the named ones) must be
                                      exactly what clang-format 14 makes of it
  source_guards.py layers [FILE...]   includes follow the layer map:
                                      foundation <- core <- features <- app
  source_guards.py includes BUILD_DIR [--full | --since REF | FILE...]
                                      sources that a unity batch of BUILD_DIR compiles also
                                      compile on their own (each includes what it uses), syntax
                                      only, side by side: those changed since the branch left
                                      REF (default: origin/main, else main; on REF itself, those
                                      of its last commit) and those that include a changed
                                      header; --full: every one; or the named files. A stamp in
                                      BUILD_DIR skips sources whose text, headers and flags are
                                      unchanged since they last passed (not with --full)
  source_guards.py roles [FILE...]    inside a feature, domain <- data <- application <- presentation;
                                      another feature only through its application/ or domain/
  source_guards.py deps [FILE...]     no modules' CMake DEPS go round in a circle, and a module
                                      includes only headers of the modules its DEPS reach,
                                      directly or through theirs; prints the feature modules'
                                      graph (each with the features it builds on directly)
  source_guards.py labels [FILE...]   every label made under src/ states its text format, never
                                      Qt::AutoText, and every tooltip is a fixed text or goes
                                      through deskPlainToolTip (server text must not render as
                                      markup)
  source_guards.py nonjoiner [FILE...] Persian words that need the zero-width non-joiner
                                      (U+200C) are written with it
  source_guards.py portable [FILE...] outside the platform folders (src/**/linux, src/**/windows)
                                      no file under src/ includes a POSIX or Linux-only header
                                      or calls such an API, reads /proc or an XDG path
  source_guards.py windows-sources [--with-headers]
                                      lists the sources of src/ that the Windows build compiles
                                      without Qt: none of them reaches a Qt, QCoro, OpenSSL or
                                      SQLite header, and none is in a linux/ folder (and the
                                      headers of src/ they include)
  source_guards.py seams              every provider declared under src/ with a stand-in definition
                                      (one that reads nothing and makes nothing: an empty value,
                                      a function that does nothing, a throw) is bound by product
                                      code somewhere under src/ (a feature's registration, src/app),
                                      not only by tests
  source_guards.py files              no tracked image (png, jpg, jpeg, gif, webp, bmp) outside
                                      docs/images/ and the tests' own fixture folders (a folder
                                      named data, fixtures or testdata under tests/), and no
                                      tracked file over 2 MiB: renders and dumps stay out of git
  source_guards.py all                every guard but includes (which needs a build)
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


# What a tracked file may be: an image only where the documentation or a test keeps its own
# pictures, and nothing so large that it is a render, a dump or a build product.
IMAGE_SUFFIXES = (".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp")
IMAGE_FOLDERS = ("docs/images/",)
TEST_FIXTURE_FOLDERS = ("data", "fixtures", "testdata")
MAX_TRACKED_BYTES = 2 * 1024 * 1024


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"],
                         capture_output=True, check=True).stdout
    return [f for f in out.decode("utf-8", "surrogateescape").split("\0") if f]


def image_allowed(rel):
    if rel.startswith(IMAGE_FOLDERS):
        return True
    folders = rel.split("/")[:-1]
    return bool(folders) and folders[0] == "tests" and any(
        folder in TEST_FIXTURE_FOLDERS for folder in folders[1:])


def check_tracked_files(root):
    """No tracked image outside docs/images/ and the tests' fixture folders, and no tracked file
    over MAX_TRACKED_BYTES (what a gallery run into a stray folder leaves, say)."""
    ok = True
    for rel in tracked_files(root):
        if rel.lower().endswith(IMAGE_SUFFIXES) and not image_allowed(rel):
            print(f"{rel}: an image outside docs/images/ and the tests' fixture folders "
                  "(data/, fixtures/, testdata/); a render to remove?")
            ok = False
        path = os.path.join(root, rel)
        # A tracked file deleted in the working tree is on its way out.
        if os.path.lexists(path) and os.lstat(path).st_size > MAX_TRACKED_BYTES:
            print(f"{rel}: {os.lstat(path).st_size} bytes, over the {MAX_TRACKED_BYTES} a tracked "
                  "file may have")
            ok = False
    return ok


def selftest_tracked_files(scratch, write):
    """The file guard passes the documentation's pictures, the tests' fixtures and a file of the
    largest size allowed, and refuses a render anywhere else and a file over that size."""
    def refuses(rel, text="x"):
        write(rel, text)
        with contextlib.redirect_stdout(io.StringIO()):
            refused = not check_tracked_files(scratch)
        os.remove(os.path.join(scratch, rel))
        subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", "--", rel], check=True)
        return refused

    allowed = {
        "docs/images/front-desk.png": "x",
        "tests/core/printing/data/receipt.png": "x",
        "tests/features/documents/fixtures/scan.JPG": "x",
        "tests/support/testdata/logo.gif": "x",
        "tools/startup_order/order.txt": "x" * MAX_TRACKED_BYTES,
    }
    results = [(f"files: {rel} passes", not refuses(rel, text)) for rel, text in allowed.items()]
    for rel in ("--help/shell-frame-light.png", "shot.png", "tools/gallery/pages/toasts-dark.webp",
                "docs/front-desk.jpeg", "tests/app/render.bmp", "src/data/icon.png"):
        results.append((f"a bad file is refused: files ({rel})", refuses(rel)))
    results.append(("a bad file is refused: files (over the size allowed)",
                     refuses("tests/support/data/dump.json", "x" * (MAX_TRACKED_BYTES + 1))))
    return results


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


def check_includes(root, files, problem_of, under="src/"):
    """Prints every include of a file under `under` for which problem_of(file, include) names a
    problem; true when there was none."""
    ok = True
    for rel in files:
        if not rel.startswith(under):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for match in INCLUDE_RE.finditer(text):
            problem = problem_of(rel, match.group(1))
            if problem:
                line = text.count("\n", 0, match.start()) + 1
                print(f"{rel}:{line}: {problem}: \"{match.group(1)}\"")
                ok = False
    return ok


# A unity batch hides a missing include whenever an earlier file of the batch brought the
# header in, and the batches shift as files are added. Each batched source is therefore also
# compiled alone, syntax only and without the sanitizers, with its target's own flags. The
# sanitizer build compiles with clang; alone, the sources compile with g++, the compiler of the
# desk's own builds (dev, release), so that every change meets both compilers.
UNITY_SOURCE_RE = re.compile(r"[/\\]Unity[/\\]unity_\d+_cxx\.cxx$")
UNITY_INCLUDE_RE = re.compile(r'^#include "(.+)"$', re.MULTILINE)
# Nor the coroutine guard: a clang plug-in, which g++ cannot load.
DROPPED_FLAGS = ("-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer", "-g", "-fplugin")
DROPPED_WITH_VALUE = ("-o", "-c", "-MF", "-MT", "-MQ")
INCLUDE_STAMP = "include_check.stamp"


def syntax_only_command(command):
    args = shlex.split(command)
    # The compiler stands first, or second behind a launcher (ccache).
    args[:2] = ["g++" if os.path.basename(arg).startswith("clang++") else arg for arg in args[:2]]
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


def check_unity_includes(root, build_dir, files, full, since):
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
# The platform layer keeps each system's own calls in a folder named after the system; every
# other file under src/ must build for Windows as well as for Linux.
PLATFORM_FOLDERS = ("linux", "windows")
POSIX_HEADER_RE = re.compile(
    r'^\s*#\s*include\s*<((?:sys|linux|netinet|arpa)/[^>]+|unistd\.h|fcntl\.h|cxxabi\.h|'
    r'dlfcn\.h|pthread\.h|dirent\.h|pwd\.h|grp\.h|poll\.h|termios\.h|execinfo\.h|spawn\.h|'
    r'syslog\.h|netdb\.h|ifaddrs\.h|mntent\.h|semaphore\.h)>', re.MULTILINE)
# A call of a POSIX function, bare or through the global scope; a method of the same name
# (process.kill(), file->flock()) is someone else's.
POSIX_CALL_RE = re.compile(
    r"(?:(?<![\w.>:])|(?<![\w.>])::)(flock|lockf|fork|vfork|execl|execlp|execv|execve|execvp|"
    r"fsync|fdatasync|getpid|getppid|getuid|geteuid|setsid|waitpid|dup2|mkfifo|sysconf|mmap|"
    r"munmap|dlopen|dlsym|readlink|symlink|ioctl|__cxa_demangle)\s*\(")
POSIX_PATH_RE = re.compile(
    r'"/proc\b|\bXDG_[A-Z_]+|\.config/|\.local/share|/etc/xdg|"autostart"|"/tmp/')
COMMENT_RE = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)


def in_platform_folder(rel):
    return any(part in PLATFORM_FOLDERS for part in rel.split("/")[1:-1])


def without_comments(text):
    """The text with its comments blanked, lines kept where they were."""
    return COMMENT_RE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def check_portable(root, files):
    ok = True
    for rel in files:
        if not rel.startswith("src/") or in_platform_folder(rel):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        code = without_comments(text)
        found = [(m.start(), f"includes <{m.group(1)}>") for m in POSIX_HEADER_RE.finditer(text)]
        found += [(m.start(), f"calls {m.group(1)}()") for m in POSIX_CALL_RE.finditer(code)]
        found += [(m.start(), f"names the POSIX path {m.group(0).strip(chr(34))!r}")
                  for m in POSIX_PATH_RE.finditer(code)]
        for at, what in sorted(found):
            line = text.count("\n", 0, at) + 1
            print(f"{rel}:{line}: {what} outside the platform folders (put it behind "
                  "src/core/platform with a linux/ and a windows/ implementation)")
            ok = False
    return ok


def selftest_portable(scratch, write):
    """The portability guard passes the platform folders and comments, and refuses each POSIX
    header, call and path elsewhere under src/."""
    def refuses(rel, text):
        write(rel, text)
        refused = not check_portable(scratch, [rel])
        os.remove(os.path.join(scratch, rel))
        subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", rel], check=True)
        return refused

    posix = "#include <fcntl.h>\n#include <sys/file.h>\n\nint f(int h) { return ::flock(h, 2); }\n"
    allowed = ("// like flock() or ~/.config/autostart\n"
               "void f(QProcess &process) { process.kill(); }\n")
    bad = {
        "unistd.h": "#include <unistd.h>\n",
        "sys/*": "#include <sys/stat.h>\n",
        "cxxabi.h": "#include <cxxabi.h>\n",
        "flock": "bool f(int h) { return flock(h, 6) == 0; }\n",
        "fork": "int f() { return ::fork(); }\n",
        "/proc": 'const char *kSelf = "/proc/self/exe";\n',
        "XDG path": 'auto home = qgetenv("XDG_CONFIG_HOME");\n',
        "autostart folder": 'QString f() { return home + "/.config/autostart"; }\n',
    }
    results = [
        ("portable: a platform folder may use POSIX",
         not refuses("src/core/platform/linux/lock.cpp", posix)),
        ("portable: comments and methods of the same name pass",
         not refuses("src/core/b/ok.cpp", allowed)),
    ]
    for name, text in bad.items():
        results.append((f"a bad file is refused: portable ({name})",
                        refuses("src/core/b/posix.cpp", text)))
    return results


# Headers the Windows build of src/ has none of: Qt and QCoro, OpenSSL, SQLite, fontconfig.
WINDOWS_UNAVAILABLE_RE = re.compile(r"^(Q|qcoro/|openssl/|sqlite3|fontconfig/)")
ANY_INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def windows_sources(root):
    """The sources under src/ that compile without Qt (and the other libraries the Windows
    build lacks), following our own headers, none from a linux/ folder; and our own headers
    they reach."""
    src = os.path.join(root, "src")
    own_includes = {}

    def includes_of(path):
        """(our own headers, other headers) that a file includes directly."""
        if path not in own_includes:
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
            own, other = [], []
            for kind, include in ANY_INCLUDE_RE.findall(text):
                found = [candidate for candidate in (os.path.join(os.path.dirname(path), include),
                                                     os.path.join(src, include))
                         if kind == '"' and os.path.isfile(candidate)]
                if found:
                    own.append(os.path.normpath(found[0]))
                else:
                    other.append(include)
            own_includes[path] = (own, other)
        return own_includes[path]

    def reach(path):
        """Every file of ours that a file reaches, itself included, and whether one of them
        includes a header the Windows build lacks."""
        seen, todo, lacking = set(), [path], False
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            own, other = includes_of(current)
            lacking = lacking or any(WINDOWS_UNAVAILABLE_RE.match(include) for include in other)
            todo.extend(own)
        return seen, lacking

    sources, headers = [], set()
    for rel in tracked_sources(root):
        if not (rel.startswith("src/") and rel.endswith(".cpp")) or "linux" in rel.split("/"):
            continue
        files, lacking = reach(os.path.join(root, rel))
        if not lacking:
            sources.append(rel)
            headers.update(os.path.relpath(f, root) for f in files if not f.endswith(".cpp"))
    return sorted(sources), sorted(headers)

def check_layers(root, files):
    return check_includes(root, files, include_problem)


# Roles of a feature folder, lowest first: a file may include its own feature's headers of its
# role or a lower one. Files at a feature's top (its registration and texts) stand outside the
# order: they may include any role, and any role may include them.
FEATURE_ROLES = {"domain": 0, "data": 1, "application": 2, "presentation": 3}
# What another feature may be reached through: its application/ API and the domain values that
# API speaks in.
FEATURE_API_ROLES = ("application", "domain")


def feature_role_of(rel):
    """(feature, role) of a path under src/features/, role None at the feature's top."""
    parts = rel.split("/")
    if len(parts) < 4 or parts[0] != "src" or parts[1] != "features":
        return None
    role = parts[3] if len(parts) > 4 and parts[3] in FEATURE_ROLES else None
    return (parts[2], role)


def feature_include_problem(rel, include):
    source = feature_role_of(rel)
    target = feature_role_of("src/" + include)
    if source is None or target is None:
        return None
    (source_feature, source_role), (target_feature, target_role) = source, target
    if source_feature != target_feature:
        if target_role not in FEATURE_API_ROLES:
            where = (target_role + "/") if target_role else "top folder"
            return (f"a feature uses another only through its application/ or domain/, "
                    f"not its {where}")
        return None
    if source_role is None or target_role is None:
        return None
    if FEATURE_ROLES[target_role] > FEATURE_ROLES[source_role]:
        return f"{source_role}/ must not include {target_role}/ (domain <- data <- application <- presentation)"
    return None


def check_feature_roles(root, files):
    return check_includes(root, files, feature_include_problem, under="src/features/")


MODULE_CALL_RE = re.compile(r"\bnavira_module\s*\(([^)]*)\)", re.DOTALL)
MODULE_KEYWORDS = ("NAME", "FEATURE", "DEPS", "PRIVATE_DEPS")
LINK_CALL_RE = re.compile(r"\btarget_link_libraries\s*\(\s*(\w+)([^)]*)\)", re.DOTALL)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_LIBRARY", "WHOLE_ARCHIVE"}
# Modules whose headers another module may include without linking it, each with its reason.
# The application root reads the engine's entry-point headers; the engine is linked whole into
# the shared library beside it, which naming it as a link dependency would break.
HEADER_ONLY_USES = {"app_root": {"engine"}}


def read_modules(root):
    """{folder under src/: (name, set of declared module deps)} from every navira_module call."""
    modules = {}
    src = os.path.join(root, "src")
    for folder, _dirs, names in os.walk(src):
        if "CMakeLists.txt" not in names:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as handle:
            text = re.sub(r"#[^\n]*", "", handle.read())
        call = MODULE_CALL_RE.search(text)
        if not call:
            continue
        rel = os.path.relpath(folder, src).replace(os.sep, "/")
        name, deps, key = rel.replace("/", "_"), set(), None
        for token in call.group(1).split():
            if token in MODULE_KEYWORDS:
                key = token
            elif key == "NAME":
                name, key = token, None
            elif key in ("DEPS", "PRIVATE_DEPS"):
                deps.add(token)
        # A library made beside the module (the shared application library) counts by what
        # it links, generator expressions unwrapped.
        for other, linked in LINK_CALL_RE.findall(text):
            if other == name:
                continue
            other_deps = {word.split(",")[-1] for word in re.findall(r"[\w:,]+", linked)}
            modules.setdefault(f"{rel}#{other}", (other, other_deps - LINK_KEYWORDS))
        modules[rel] = (name, deps)
    return modules


def module_of(modules, rel_under_src):
    """The folder of the module that holds a path under src/ (the deepest one), or None."""
    folder = os.path.dirname(rel_under_src)
    while folder:
        if folder in modules:
            return folder
        folder = os.path.dirname(folder)
    return None


def module_cycle(by_name):
    """The first circle of declared DEPS between our own modules, as the list of its names (the
    first again at the end), or None. Names that are not our modules (Qt, QCoro) end a path."""
    state = {}

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        for dep in sorted(by_name.get(name, ())):
            if dep not in by_name:
                continue
            if state.get(dep) == "open":
                return path[path.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep, path)
                if found:
                    return found
        path.pop()
        state[name] = "done"
        return None

    for name in sorted(by_name):
        if name not in state:
            found = visit(name, [])
            if found:
                return found
    return None


def feature_graph(by_name):
    """Each feature module with the feature modules it builds on directly, those reached through
    another of them left out: the tree a maintainer reads."""
    features = sorted(name for name in by_name if name.startswith("features_"))

    def reach(name, seen=None):
        seen = set() if seen is None else seen
        for dep in by_name.get(name, ()):
            if dep in by_name and dep not in seen:
                seen.add(dep)
                reach(dep, seen)
        return seen

    lines = []
    for name in features:
        direct = {dep for dep in by_name[name] if dep.startswith("features_")}
        through = set().union(*(reach(dep) for dep in direct)) if direct else set()
        kept = sorted(direct - through)
        lines.append(f"{name} -> {', '.join(kept) if kept else '(core only)'}")
    return lines


def check_module_deps(root, files, show_graph=False):
    """No two modules depend on each other, directly or around a circle, and each module includes
    only its own headers and those of modules it declares, directly or through the modules it
    declares."""
    modules = read_modules(root)
    by_name = {name: deps for name, deps in modules.values()}
    cycle = module_cycle(by_name)
    if cycle:
        print("modules depend on each other in a circle: " + " -> ".join(cycle))
        return False
    if show_graph:
        print("\n".join(feature_graph(by_name)))
    reach = {}

    def reachable(name):
        if name not in reach:
            reach[name] = set()
            seen, todo = set(), list(by_name.get(name, ()))
            while todo:
                dep = todo.pop()
                if dep in seen:
                    continue
                seen.add(dep)
                todo.extend(by_name.get(dep, ()))
            reach[name] = seen
        return reach[name]

    ok = True
    for rel in files:
        if not rel.startswith("src/"):
            continue
        own = module_of(modules, rel[len("src/"):])
        if own is None:
            continue
        own_name = modules[own][0]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for match in INCLUDE_RE.finditer(text):
            include = match.group(1)
            if not os.path.exists(os.path.join(root, "src", include)):
                continue
            target = module_of(modules, include)
            if target is None or target == own:
                continue
            target_name = modules[target][0]
            if target_name in reachable(own_name):
                continue
            if target_name in HEADER_ONLY_USES.get(own_name, ()):
                continue
            line = text.count("\n", 0, match.start()) + 1
            print(f"{rel}:{line}: {own_name} includes a header of {target_name}, "
                  f"which its DEPS do not reach: \"{include}\"")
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


# A tooltip set in code: `setToolTip(` (its only argument) or `QToolTip::showText(` (its second).
# Qt reads a tooltip that looks like markup as rich text, so a text from the data goes through
# deskPlainToolTip; a fixed text of the desk's own (a `k...` text constant, alone, through a text
# function, or either side of a `?:`, or an empty QString()) may be passed as it is. A line that
# passes a fixed text through a variable says "tooltip-guard: allow" on itself or the line before.
TOOLTIP_CALL_RE = re.compile(r"(?:\bsetToolTip|\bQToolTip::showText)\s*\(")
TOOLTIP_CONSTANT_RE = re.compile(
    r"^(?:(?:\w+::)*k[A-Z]\w*|QString\(\s*\)|"
    r"(?:\w+::)*(?:text|screenText|lockScreenText|desktopText|tr)\(\s*(?:\w+::)*k[A-Z]\w*\s*\))$")
TOOLTIP_ALLOW = "tooltip-guard: allow"


def split_call_arguments(text, start):
    """The top-level arguments of the call whose "(" is at `start`, or None when it is not closed."""
    depth = 0
    args = []
    current = []
    quote = None
    i = start
    while i < len(text):
        ch = text[i]
        if quote:
            current.append(ch)
            if ch == "\\":
                current.append(text[i + 1:i + 2])
                i += 2
                continue
            if ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
            current.append(ch)
        elif ch in "([{":
            depth += 1
            if depth > 1:
                current.append(ch)
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
            current.append(ch)
        elif ch == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
        else:
            current.append(ch)
        i += 1
    return None


def tooltip_argument_is_safe(argument):
    argument = " ".join(argument.split())
    if argument.startswith("deskPlainToolTip("):
        return True
    wrapped = re.match(r"^(?:\w+::)*(?:text|screenText|lockScreenText|desktopText|tr)\((.*)\)$",
                       argument)
    if wrapped and "?" in wrapped.group(1) and "(" not in wrapped.group(1):
        return tooltip_argument_is_safe(wrapped.group(1).strip())
    # cond ? a : b, with both branches fixed texts.
    ternary = re.match(r"^([^?()]*)\?(.*)$", argument)
    if ternary:
        branches = re.split(r"(?<!:):(?!:)", ternary.group(2))
        if len(branches) == 2:
            return all(tooltip_argument_is_safe(branch.strip()) for branch in branches)
    return bool(TOOLTIP_CONSTANT_RE.match(argument))


def check_tooltips(root, files):
    ok = True
    for rel in files:
        if not rel.startswith("src/") or not rel.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        lines = text.split("\n")
        for match in TOOLTIP_CALL_RE.finditer(text):
            number = text.count("\n", 0, match.start())
            if TOOLTIP_ALLOW in lines[number] or (number > 0 and TOOLTIP_ALLOW in lines[number - 1]):
                continue
            args = split_call_arguments(text, match.end() - 1)
            index = 1 if "showText" in match.group(0) else 0
            if args is None or len(args) <= index or not tooltip_argument_is_safe(args[index]):
                print(f"{rel}:{number + 1}: a tooltip that Qt may read as markup (pass a text "
                      f"from the data through deskPlainToolTip)")
                ok = False
    return ok


def selftest_tooltips(scratch, write):
    """The tooltip guard passes fixed texts and plain data, and refuses data passed as it is."""
    def refuses(text):
        write("src/core/w/tip.cpp", text)
        return not check_tooltips(scratch, ["src/core/w/tip.cpp"])
    good = ("b->setToolTip(texts::kClose);\n"
            "b->setToolTip(deskPlainToolTip(patient.name));\n"
            "b->setToolTip(on ? WidgetTexts::kCopied : WidgetTexts::kClickToCopy);\n"
            "b->setToolTip(screenText(payments_texts::kRefresh));\n"
            "b->setToolTip(QString());\n"
            "QToolTip::showText(at,\n    deskPlainToolTip(block.tooltip), viewport());\n"
            "// tooltip-guard: allow (a fixed text from the caller)\n"
            "m_icon->setToolTip(text);\n")
    return [
        ("fixed and plain tooltips pass", not refuses(good)),
        ("a bad file is refused: tooltips", refuses("b->setToolTip(note.body);\n")),
        ("a bad file is refused: tooltips (showText)",
         refuses("QToolTip::showText(at, block.tooltip, this);\n")),
        ("a bad file is refused: tooltips (joined)",
         refuses("c->setToolTip(texts::kPrefix + chip.text);\n")),
        ("a bad file is refused: tooltips (ternary)",
         refuses("c->setToolTip(shown ? m_text : QString());\n")),
    ]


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


# A provider declaration: `[inline] const state::Provider<...> name{` (any of the six kinds).
PROVIDER_DECL_RE = re.compile(
    r"\bconst\s+(?:state::)?(?:Provider|Family|NotifierProvider|NotifierFamily|AutoDisposeFamily|"
    r"AutoDisposeNotifierFamily)\s*<[^;{}]*?>\s+(\w+)\s*\{")
# The create function of a declaration that reads nothing: its Ref parameter has no name.
STUB_CREATE_RE = re.compile(r"^\s*\"\w+\"\s*,\s*\[\]\s*\(\s*(?:state::)?Ref\s*&\s*(?:,[^)]*)?\)"
                            r"\s*(?:->\s*[^{]+?)?\s*\{(.*)\}\s*$", re.DOTALL)
# What a stand-in makes: nothing (an empty value, a null), or a failure.
EMPTY_VALUE = (r"(?:\{\s*\}|nullptr|std::nullopt|false|"
               r"(?!std::make_)(?:\w+::)*(?:[A-Z]\w*|\w+\s*<[^;{}()]*>)\s*(?:\{\s*\}|\(\s*\)))")
STUB_BODY_RES = (
    re.compile(r"^\s*return\s+" + EMPTY_VALUE + r"\s*;\s*$", re.DOTALL),
    re.compile(r"^\s*throw\b", re.DOTALL),
    # A function that does nothing, or gives back nothing.
    re.compile(r"^\s*return\s*\[\]\s*\([^)]*\)\s*(?:->\s*[^{]+?)?\s*\{\s*"
               r"(?:(?:co_)?return(?:\s+" + EMPTY_VALUE + r")?\s*;\s*)?\}\s*;\s*$", re.DOTALL),
)
BINDING_RE = r"\boverrideWith(?:Value)?\s*\(\s*(?:\w+::)*{name}\b"
SEAM_ALLOW = "seam-guard: default"


def braced(text, start):
    """The text between the brace at `start` and the one that closes it."""
    depth = 0
    for at in range(start, len(text)):
        if text[at] == "{":
            depth += 1
        elif text[at] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:at]
    return text[start + 1:]


def stand_in_seams(root, files):
    """(file, line, name) of every provider under src/ whose declared definition is a stand-in."""
    seams = []
    for rel in files:
        if not rel.startswith("src/") or not rel.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        code = without_comments(text)
        lines = text.split("\n")
        for match in PROVIDER_DECL_RE.finditer(code):
            create = STUB_CREATE_RE.match(braced(code, match.end() - 1))
            if not create or not any(r.match(create.group(1)) for r in STUB_BODY_RES):
                continue
            line = code.count("\n", 0, match.start()) + 1
            # The declaration's line and the comment right above it.
            above = line - 2
            while above > 0 and lines[above - 1].lstrip().startswith("//"):
                above -= 1
            if SEAM_ALLOW not in "\n".join(lines[max(0, above):line]):
                seams.append((rel, line, match.group(1)))
    return seams


def check_seams(root, files):
    """Every provider declared with a stand-in definition is bound by code under src/: a seam
    that only tests bind works in its tests and never in the desk."""
    sources = [rel for rel in tracked_sources(root) if rel.startswith("src/")]
    code = ""
    for rel in sources:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            code += without_comments(handle.read()) + "\n"
    wanted = set(files)
    ok = True
    for rel, line, name in stand_in_seams(root, sources):
        if rel not in wanted or re.search(BINDING_RE.format(name=re.escape(name)), code):
            continue
        print(f"{rel}:{line}: {name} is declared with a stand-in definition and nothing under "
              f"src/ binds it: bind it where the desk is composed (the owning feature's "
              f"registration, addProviderSetup, or src/app), not only in tests (a stand-in meant "
              f"for the product says \"{SEAM_ALLOW}\")")
        ok = False
    return ok


def selftest_seams(scratch, write):
    """The seam guard passes a stand-in that a feature binds, a provider that makes something
    and an allowed default, and refuses each kind of stand-in that nothing under src/ binds."""
    def refuses(declaration, binding=None):
        write("src/features/x/application/x_seam.cpp", declaration)
        if binding is not None:
            write("src/features/z/z_feature.cpp", binding)
        with contextlib.redirect_stdout(io.StringIO()):
            refused = not check_seams(scratch, tracked_sources(scratch))
        for rel in ("src/features/x/application/x_seam.cpp", "src/features/z/z_feature.cpp"):
            if os.path.exists(os.path.join(scratch, rel)):
                os.remove(os.path.join(scratch, rel))
                subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", rel], check=True)
        return refused

    empty = ('const state::Provider<Source> sourceProvider{\n'
             '    "sourceProvider", [](state::Ref &) {\n        return Source{};\n    }};\n')
    binding = ("void f(state::ProviderContainer &c)\n{\n"
               "    c.overrideWith(navira::sourceProvider, [](state::Ref &) { return g(); });\n}\n")
    bad = {
        "an empty value": empty,
        "a null": ('inline const state::Provider<std::shared_ptr<S>> sProvider{\n'
                   '    "sProvider", [](state::Ref &) { return std::shared_ptr<S>(); }};\n'),
        "a function that does nothing": (
            'const state::Provider<Reader> readerProvider{\n'
            '    "readerProvider", [](state::Ref &) -> Reader {\n'
            '        return [](QString) -> QCoro::Task<std::optional<qint64>> '
            '{ co_return std::nullopt; };\n    }};\n'),
        "a throw": ('const state::Provider<P *> pProvider{\n'
                    '    "pProvider", [](state::Ref &) -> P * { throw std::logic_error("x"); }};\n'),
        "a family": ('const state::Family<F, QString> fProvider{\n'
                     '    "fProvider", [](state::Ref &, const QString &) { return F{}; }};\n'),
    }
    results = [
        ("seams: a stand-in that a feature binds passes", not refuses(empty, binding)),
        ("seams: a stand-in bound only in a comment is refused",
         refuses(empty, "// c.overrideWith(sourceProvider, make);\n")),
        ("seams: a provider that makes something passes",
         not refuses('const state::Provider<std::shared_ptr<S>> sProvider{\n'
                     '    "sProvider", [](state::Ref &) { return std::make_shared<S>(); }};\n'
                     'const state::Provider<S> tProvider{\n'
                     '    "tProvider", [](state::Ref &ref) { return S{}; }};\n')),
        ("seams: an allowed default passes",
         not refuses("// " + SEAM_ALLOW + ": none until the user picks one\n" + empty)),
    ]
    for name, text in bad.items():
        results.append((f"a bad file is refused: seams ({name})", refuses(text)))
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
            subprocess.run(["git", "-C", scratch, "add", "--", rel], check=True)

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
        results.extend(selftest_tracked_files(scratch, write))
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
            refused = not check_unity_includes(scratch, build, [], True, None)
        with contextlib.redirect_stdout(io.StringIO()):
            alone_passes = check_unity_includes(scratch, build, ["a.cpp"], True, None)
        return (batch_compiles and refused and alone_passes
                and "b.cpp: does not compile on its own" in report.getvalue()
                and "a.cpp: does not" not in report.getvalue())


def selftest_structure():
    """The role, feature API and module DEPS guards pass a good tree of modules and refuse each
    bad file, in a scratch repository."""
    results = []
    header = "#pragma once\n"

    def including(*includes):
        return header + "".join(f'#include "{include}"\n' for include in includes)

    good = {
        "src/foundation/a/CMakeLists.txt": "navira_module(DEPS Qt6::Core)\n",
        "src/foundation/a/a.h": header,
        "src/core/b/CMakeLists.txt": "navira_module(DEPS foundation_a Qt6::Core)\n",
        "src/core/b/b.h": including("foundation/a/a.h"),
        # Reached through core_b's own DEPS.
        "src/core/c/CMakeLists.txt": "# core_b: the base\nnavira_module(\n  DEPS core_b)\n",
        "src/core/c/c.h": including("foundation/a/a.h", "core/b/b.h"),
        "src/core/d/CMakeLists.txt": "# not core_b\nnavira_module(DEPS foundation_a)\n",
        "src/core/d/d.h": including("foundation/a/a.h"),
        "src/features/x/CMakeLists.txt": "navira_module(NAME features_x FEATURE DEPS core_c)\n",
        "src/features/x/x_texts.h": header,
        "src/features/x/domain/x_value.h": including("features/x/x_texts.h", "core/b/b.h"),
        "src/features/x/data/x_store.h": including("features/x/domain/x_value.h"),
        "src/features/x/application/x_service.h":
            including("features/x/data/x_store.h", "features/x/domain/x_value.h"),
        "src/features/x/presentation/x_page.h":
            including("features/x/application/x_service.h", "features/x/x_texts.h"),
        "src/features/x/x_feature.cpp": including("features/x/presentation/x_page.h"),
        "src/features/y/CMakeLists.txt": "navira_module(NAME features_y DEPS features_x)\n",
        "src/features/y/application/y_service.h":
            including("features/x/application/x_service.h", "features/x/domain/x_value.h"),
        "src/features/y/presentation/y_page.h":
            including("features/y/application/y_service.h", "features/x/domain/x_value.h"),
    }
    bad = {
        "roles: domain/ includes data/":
            ("roles", "src/features/x/domain/bad.h", including("features/x/data/x_store.h")),
        "roles: data/ includes application/":
            ("roles", "src/features/x/data/bad.h", including("features/x/application/x_service.h")),
        "roles: application/ includes presentation/":
            ("roles", "src/features/x/application/bad.h",
             including("features/x/presentation/x_page.h")),
        "roles: another feature's data/":
            ("roles", "src/features/y/application/bad.h", including("features/x/data/x_store.h")),
        "roles: another feature's top folder":
            ("roles", "src/features/y/presentation/bad.h", including("features/x/x_texts.h")),
        "deps: a module it does not declare":
            ("deps", "src/core/b/bad.h", including("core/c/c.h")),
        "deps: a module named only in a comment":
            ("deps", "src/core/d/bad.h", including("core/b/b.h")),
        "deps: a feature it does not declare":
            ("deps", "src/features/x/application/bad.h", including("features/y/application/y_service.h")),
        # features_y builds on features_x; x declaring y closes a circle, even before any file
        # of x includes one of y.
        "deps: two features that depend on each other":
            ("deps", "src/features/x/CMakeLists.txt",
             "navira_module(NAME features_x FEATURE DEPS core_c features_y)\n"),
        "deps: a circle through a third module":
            ("deps", "src/core/b/CMakeLists.txt", "navira_module(DEPS foundation_a core_c)\n"),
    }
    guards = {"roles": check_feature_roles, "deps": check_module_deps}
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["git", "init", "-q", scratch], check=True)

        def write(rel, text):
            path = os.path.join(scratch, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            subprocess.run(["git", "-C", scratch, "add", rel], check=True)

        def run(guard):
            return guards[guard](scratch, tracked_sources(scratch))

        for rel, text in good.items():
            write(rel, text)
        results.append(("a good tree of modules passes", all(run(g) for g in guards)))
        for name, (guard, rel, text) in bad.items():
            write(rel, text)
            results.append((f"a bad file is refused: {name}", not run(guard)))
            if rel in good:
                write(rel, good[rel])
                continue
            os.remove(os.path.join(scratch, rel))
            subprocess.run(["git", "-C", scratch, "rm", "-q", "--cached", rel], check=True)
        results.extend(selftest_labels(scratch, write))
        results.extend(selftest_tooltips(scratch, write))
        results.extend(selftest_portable(scratch, write))
        results.extend(selftest_seams(scratch, write))
    for name, passed in results:
        print(("ok   " if passed else "FAIL ") + name)
    return all(passed for _, passed in results)


def main(argv):
    commands = ("format", "layers", "roles", "deps", "labels", "nonjoiner", "portable", "seams",
                "files", "all",
                "includes", "selftest", "windows-sources")
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "selftest":
        ok = selftest()
        ok = selftest_structure() and ok
        return 0 if ok else 1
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
        return 0 if check_unity_includes(ROOT, argv[2], named, full, since) else 1
    if command == "windows-sources":
        sources, headers = windows_sources(ROOT)
        print("\n".join(sources + (headers if "--with-headers" in argv[2:] else [])))
        return 0
    files = argv[2:] or tracked_sources(ROOT)
    ok = True
    if command in ("layers", "all"):
        ok = check_layers(ROOT, files) and ok
    if command in ("roles", "all"):
        ok = check_feature_roles(ROOT, files) and ok
    if command in ("deps", "all"):
        ok = check_module_deps(ROOT, files, show_graph=command == "deps") and ok
    if command in ("nonjoiner", "all"):
        ok = check_nonjoiner(ROOT, files) and ok
    if command in ("format", "all"):
        ok = check_format(ROOT, files) and ok
    if command in ("labels", "all"):
        ok = check_label_formats(ROOT, files) and ok
        ok = check_tooltips(ROOT, files) and ok
    if command in ("portable", "all"):
        ok = check_portable(ROOT, files) and ok
    if command in ("seams", "all"):
        ok = check_seams(ROOT, files) and ok
    # The whole tree, whatever files were named.
    if command in ("files", "all"):
        ok = check_tracked_files(ROOT) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
