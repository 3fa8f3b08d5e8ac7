#!/usr/bin/env python3
"""Fails when a file includes a header from a folder on its own floor or a higher one.

Usage: check_layering.py [SOURCE_DIR]
       check_layering.py --self-test   (plants each kind of fault in a small tree)

Every folder of the tree sits on a floor (FLOORS below). A file may include headers of its
own folder and of folders on lower floors. A folder's tests/ and testing/ (fixtures for
tests) sit just above the folder itself, so they may use it; code that is not a test uses no
test's file. The build-time generators under assets/ are a world of
their own: they include nothing outside assets/, and nothing outside includes them. A file in
a folder the table does not know is an error too, so that a new folder gets its floor.
"""

import pathlib
import re
import sys

# Lowest floor first. Folders on one floor do not use each other.
FLOORS = [
    ["platform", "effects", "assets/tools"],
    ["host/core", "common", "module",
     "assets/font", "assets/music", "assets/pictures", "assets/tables",
     "assets/texts/launcher", "assets/texts/intro"],
    ["clock", "host/native", "host/web"],
    ["mixer", "ultrasound", "intro", "host"],
    ["launcher"],
    ["apps", "tools/modtool", "tools/busy_poll", "tools/icon"],
    ["tests/e2e", "tests/fuzz", "bench"],
]
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
SKIPPED_TOP = {"build", "docs", "scripts", "cmake"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
TEST_FOLDERS = ("tests", "testing")
TEST_TOPS = ("tests", "bench")  # the whole-show tests and the benchmarks


def folder_of(relative: pathlib.PurePosixPath):
    """The table's folder that holds the path (longest match) and whether it is a test."""
    parts = relative.parts
    for length in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in FLOOR:
            rest = parts[length:-1]
            is_test = parts[0] in TEST_TOPS or any(part in TEST_FOLDERS for part in rest)
            return candidate, is_test
    return None, False


def sources(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        top = relative.parts[0]
        if top.startswith(".") or top.startswith("build") or top in SKIPPED_TOP:
            continue
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path, pathlib.PurePosixPath(relative.as_posix())


def resolve(root, including, name, by_basename):
    """The tree file an include names: from the source root, beside the includer, or by a
    unique file name (headers found through a library's include directory)."""
    for base in (root, including.parent):
        candidate = base / name
        if candidate.is_file():
            return pathlib.PurePosixPath(candidate.resolve().relative_to(root.resolve()).as_posix())
    matches = by_basename.get(pathlib.PurePosixPath(name).name, [])
    return matches[0] if len(matches) == 1 else None


def is_asset(folder):
    return folder.startswith("assets/")


def problem(source_folder, source_is_test, target_folder, target_is_test):
    if target_is_test and not source_is_test:
        return "only tests use the tests' fixtures"
    if source_folder == target_folder:
        return None
    if is_asset(source_folder) != is_asset(target_folder):
        return "assets/ and the rest of the tree do not include each other"
    source_floor = FLOOR[source_folder] + (0.5 if source_is_test else 0)
    target_floor = FLOOR[target_folder]
    if target_floor < source_floor:
        return None
    return f"floor {target_floor} is not below floor {FLOOR[source_folder]}"


def check(root):
    """The failures of the tree at root, one line each."""
    files = list(sources(root))
    by_basename = {}
    for _, relative in files:
        by_basename.setdefault(relative.name, []).append(relative)

    failures = []
    for path, relative in files:
        source_folder, source_is_test = folder_of(relative)
        if source_folder is None:
            failures.append(f"{relative}: its folder has no floor in scripts/check_layering.py")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            target = resolve(root, path, name, by_basename)
            if target is None:
                continue  # a generated file or a system header
            target_folder, target_is_test = folder_of(target)
            if target_folder is None:
                failures.append(f"{relative}: includes {name}, whose folder has no floor")
                continue
            why = problem(source_folder, source_is_test, target_folder, target_is_test)
            if why:
                failures.append(f"{relative}: includes {name} ({target_folder}): {why}")

    return files, failures


# (file, its text): a tree that is clean, then one fault at a time with the failure it gives.
SELF_TEST_CLEAN = {
    "platform/pc.h": "",
    "platform/testing/fixture.h": '#include "platform/pc.h"\n',
    "mixer/mix.h": '#include "platform/pc.h"\n',
    "mixer/tests/mix_test.cpp": '#include "mixer/mix.h"\n#include "platform/testing/fixture.h"\n',
    "launcher/launcher.h": '#include "mixer/mix.h"\n',
    "assets/tools/source.h": "",
    "assets/music/make.cpp": '#include "source.h"\n',
}
SELF_TEST_FAULTS = [
    ("mixer/up.h", '#include "launcher/launcher.h"\n', "is not below"),
    ("ultrasound/side.h", '#include "mixer/mix.h"\n', "is not below"),
    ("mixer/fixture_user.cpp", '#include "platform/testing/fixture.h"\n', "only tests"),
    ("mixer/generator_user.cpp", '#include "source.h"\n', "assets/ and the rest"),
    ("unknown/file.cpp", "", "has no floor"),
]


def self_test():
    import tempfile

    def plant(root, files):
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)

    ok = True
    with tempfile.TemporaryDirectory() as clean_dir:
        plant(pathlib.Path(clean_dir), SELF_TEST_CLEAN)
        _, failures = check(pathlib.Path(clean_dir))
        if failures:
            print("the clean tree fails:", *failures, sep="\n  ")
            ok = False
    for name, text, expected in SELF_TEST_FAULTS:
        with tempfile.TemporaryDirectory() as fault_dir:
            plant(pathlib.Path(fault_dir), {**SELF_TEST_CLEAN, name: text})
            _, failures = check(pathlib.Path(fault_dir))
            if len(failures) != 1 or expected not in failures[0]:
                print(f"{name}: expected one failure with '{expected}', got {failures}")
                ok = False
    print("self-test", "passed" if ok else "failed")
    return 0 if ok else 1


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    files, failures = check(root)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} include(s) run sideways or upward")
        return 1
    print(f"{len(files)} files, every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
