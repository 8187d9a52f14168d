#!/usr/bin/env python3
"""Keeps the README's "What to try" true to the desk.

  readme_pages.py [ROOT]       every page a feature registers (`registry.addRoute(...)` under
                               src/features/) is named, as its path in backquotes, in the
                               README's "What to try" section
  readme_pages.py selftest     shows that the check refuses a README that leaves a page out

Exit status 0 when every page is named, 1 when one is missing, 2 on a usage error.
"""

import pathlib
import re
import sys
import tempfile

ROUTE_CALL = re.compile(r"registry\.addRoute\(\s*\{?\s*(?P<arg>[^,]+),", re.S)
LITERAL = re.compile(r'QString(?:Literal|::fromLatin1|::fromUtf8)?\(\s*"(?P<path>/[^"]*)"\s*\)')
CONSTANT = re.compile(r"desk_paths::(?P<name>k\w+)")
# A route helper that takes the path as its first argument (`frontDeskRoute(desk_paths::kX, …)`).
HELPER_CALL = re.compile(r"registry\.addRoute\(\s*\w+\(\s*(?P<arg>[^,)]+)")
DECLARED_PATH = re.compile(r'constexpr const char \*(?P<name>k\w+) = "(?P<path>/[^"]*)"')
SECTION = "## What to try"


def declared_paths(root):
    header = root / "src/core/navigation/desk_routes.h"
    if not header.exists():
        return {}
    return {m["name"]: m["path"] for m in DECLARED_PATH.finditer(header.read_text())}


def path_of(argument, constants):
    literal = LITERAL.search(argument)
    if literal:
        return literal["path"]
    constant = CONSTANT.search(argument)
    if constant:
        return constants.get(constant["name"])
    return None


def registered_pages(root):
    """{path: file} for every page registered under src/features/."""
    constants = declared_paths(root)
    pages = {}
    for source in sorted((root / "src/features").rglob("*.cpp")):
        text = source.read_text(encoding="utf-8")
        rel = source.relative_to(root).as_posix()
        for pattern in (ROUTE_CALL, HELPER_CALL):
            for match in pattern.finditer(text):
                path = path_of(match["arg"], constants)
                if path:
                    pages.setdefault(path, rel)
        if "registry.addRoute(" in text and not any(f == rel for f in pages.values()):
            print(f"{rel}: registers a page whose path this check cannot read")
            pages.setdefault(f"?{rel}", rel)
    return pages


def what_to_try(root):
    readme = (root / "README.md").read_text(encoding="utf-8")
    if SECTION not in readme:
        return None
    body = readme.split(SECTION, 1)[1]
    following = re.search(r"^## ", body, re.M)
    return body[: following.start()] if following else body


def check(root):
    section = what_to_try(root)
    if section is None:
        print(f'README.md: no "{SECTION[3:]}" section')
        return False
    ok = True
    for path, source in sorted(registered_pages(root).items()):
        if f"`{path}" not in section:
            print(f'README.md: "What to try" does not name the page {path} ({source} registers it)')
            ok = False
    return ok


def selftest():
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        (root / "src/core/navigation").mkdir(parents=True)
        (root / "src/core/navigation/desk_routes.h").write_text(
            'inline constexpr const char *kNotes = "/notes";\n')
        feature = root / "src/features/notes"
        feature.mkdir(parents=True)
        (feature / "notes_feature.cpp").write_text(
            "void registerNotes(FeatureRegistry &registry)\n{\n"
            "    registry.addRoute({QString::fromLatin1(desk_paths::kNotes), nullptr});\n"
            '    registry.addRoute({QStringLiteral("/archive"), nullptr});\n}\n')
        readme = root / "README.md"
        readme.write_text("# Desk\n\n## What to try\n\n1. Notes (`/notes`).\n\n## Keys\n\n`/archive`\n")
        refused = not check(root)
        readme.write_text("# Desk\n\n## What to try\n\n1. Notes (`/notes`), archive (`/archive`).\n")
        passed = check(root)
    if not (refused and passed):
        print("readme_pages selftest: the check did not refuse a missing page and pass a whole one")
        return False
    return True


def main(argv):
    if len(argv) > 2:
        print(__doc__)
        return 2
    if len(argv) == 2 and argv[1] == "selftest":
        return 0 if selftest() else 1
    root = pathlib.Path(argv[1]) if len(argv) == 2 else pathlib.Path(__file__).resolve().parents[2]
    return 0 if check(root) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
