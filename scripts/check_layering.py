#!/usr/bin/env python3
"""Fails when a file includes a header from a folder on its own floor or a higher one, or
crosses one of the lines between the kinds of code that DESIGN.md's layers draw.

Usage: check_layering.py [SOURCE_DIR]
       check_layering.py --self-test   (plants each kind of fault in a small tree)

Every folder of the tree sits on a floor (FLOORS below). A file may include headers of its
own folder and of folders on lower floors. A folder's tests/ and testing/ (fixtures for
tests) sit just above the folder itself, so they may use it; code that is not a test uses no
test's file. The build-time generators under assets/ are a world of
their own: they include nothing outside assets/, and nothing outside includes them, but for
the one PNG writer (SHARED_ASSET_HEADERS), which the hosts' screenshots use too. A file in
a folder the table does not know is an error too, so that a new folder gets its floor.

Across the floors, by kind (tests and fixtures excepted, as they build machines to try
programs and devices on):
- a program (PROGRAMS) includes of platform/ only the program interface (PROGRAM_INTERFACE);
- a device (DEVICES) never includes the machine itself (MACHINE), the firmware or the
  machine's side of the program interface: it reaches the machine through its context;
- a host (HOSTS) includes no program: the programs reach it only through the program loader.
"""

import pathlib
import re
import sys

# Lowest floor first. Folders on one floor do not use each other.
# The hosts stand above the programs, as they own and drive the machine the programs run on:
# no program can reach a host, and the crossing rules keep the hosts from the programs.
FLOORS = [
    ["platform", "effects", "assets/tools"],
    ["common", "module",
     "assets/font", "assets/music", "assets/pictures", "assets/tables",
     "assets/texts/launcher", "assets/texts/intro"],
    ["clock"],
    ["mixer", "ultrasound", "intro"],
    ["launcher"],
    ["host/core"],
    ["host/native", "host/web"],
    ["host"],
    ["apps", "tools/modtool", "tools/busy_poll", "tools/icon"],
    ["tests/e2e", "tests/fuzz", "tests/sequencers", "bench"],
]
# Asset headers the hosts may include: one PNG writer for previews and screenshots alike.
SHARED_ASSET_HEADERS = {"assets/tools/png_writer.h"}
HOST_FOLDERS = ("host/",)
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# The show's own code, written as PC programs, and all that it may see of the machine.
PROGRAMS = ("launcher", "intro", "mixer", "ultrasound", "clock", "common", "module", "effects")
PROGRAM_INTERFACE = {"platform/program/pc.h", "platform/program/program.h",
                     "platform/program/services.h"}
# The virtual PC's devices, and what of the machine they may not see.
DEVICES = ("platform/chips", "platform/sound")
MACHINE = "platform/machine/machine.h"
DEVICE_MAY_NOT_SEE = ("platform/firmware/", "platform/program/", "host/")
DEVICE_MAY_SEE = {"platform/program/pc.h"}  # the types of the machine's memory and vectors
HOSTS = ("host",)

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


def shared_with_hosts(source_folder, target):
    return str(target) in SHARED_ASSET_HEADERS and source_folder.startswith(HOST_FOLDERS)


def problem(source_folder, source_is_test, target_folder, target_is_test, target=None):
    if target_is_test and not source_is_test:
        return "only tests use the tests' fixtures"
    if source_folder == target_folder:
        return None
    if is_asset(source_folder) != is_asset(target_folder):
        if shared_with_hosts(source_folder, target):
            return None
        return "assets/ and the rest of the tree do not include each other"
    source_floor = FLOOR[source_folder] + (0.5 if source_is_test else 0)
    target_floor = FLOOR[target_folder]
    if target_floor < source_floor:
        return None
    return f"floor {target_floor} is not below floor {FLOOR[source_folder]}"


def under(path, folders):
    text = str(path)
    return any(text == folder or text.startswith(folder + "/") for folder in folders)


def crossing(source, source_is_test, target):
    """Which line between the kinds of code an include from source to target crosses."""
    if source_is_test:
        return None
    if under(source, PROGRAMS) and under(target, ("platform",)) and \
            str(target) not in PROGRAM_INTERFACE:
        return "programs include only the program interface of the machine"
    if under(source, DEVICES):
        if str(target) == MACHINE:
            return "devices reach the machine through their context, not machine.h"
        if str(target).startswith(DEVICE_MAY_NOT_SEE) and str(target) not in DEVICE_MAY_SEE:
            return "devices include neither the firmware, the program side nor the hosts"
    if under(source, HOSTS) and under(target, PROGRAMS):
        return "hosts reach programs only through the program loader"
    return None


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
            why = problem(source_folder, source_is_test, target_folder, target_is_test,
                          target) or crossing(relative, source_is_test, target)
            if why:
                failures.append(f"{relative}: includes {name} ({target_folder}): {why}")

    return files, failures


# (file, its text): a tree that is clean, then one fault at a time with the failure it gives.
SELF_TEST_CLEAN = {
    "platform/program/pc.h": "",
    "platform/program/services.h": "",
    "platform/program/program.h": '#include "platform/program/pc.h"\n',
    "platform/program/program_loader.h": '#include "platform/program/program.h"\n',
    "platform/machine/device_context.h": "",
    "platform/machine/machine.h": '#include "platform/machine/device_context.h"\n',
    "platform/chips/pic.h": '#include "platform/machine/device_context.h"\n'
                            '#include "platform/program/pc.h"\n',
    "platform/chips/tests/pic_test.cpp": '#include "platform/machine/machine.h"\n',
    "platform/firmware/bios.cpp": '#include "platform/machine/machine.h"\n',
    "platform/testing/fixture.h": '#include "platform/machine/machine.h"\n',
    "host/core/host.h": '#include "platform/machine/machine.h"\n'
                        '#include "platform/program/program_loader.h"\n',
    "mixer/mix.h": '#include "platform/program/pc.h"\n#include "platform/program/services.h"\n',
    "mixer/tests/mix_test.cpp": '#include "mixer/mix.h"\n#include "platform/testing/fixture.h"\n'
                                '#include "platform/machine/machine.h"\n',
    "common/contract.h": "",
    "launcher/launcher.h": '#include "mixer/mix.h"\n',
    "assets/tools/source.h": "",
    "assets/tools/png_writer.h": "",
    "assets/music/make.cpp": '#include "source.h"\n',
    "host/core/png.h": "",
    "host/core/png.cpp": '#include "host/core/png.h"\n#include "assets/tools/png_writer.h"\n',
}
SELF_TEST_FAULTS = [
    ("mixer/up.h", '#include "launcher/launcher.h"\n', "is not below"),
    ("ultrasound/side.h", '#include "mixer/mix.h"\n', "is not below"),
    ("mixer/fixture_user.cpp", '#include "platform/testing/fixture.h"\n', "only tests"),
    ("mixer/generator_user.cpp", '#include "source.h"\n', "assets/ and the rest"),
    ("mixer/png_user.cpp", '#include "assets/tools/png_writer.h"\n', "assets/ and the rest"),
    ("host/core/generator_user.cpp", '#include "assets/tools/source.h"\n', "assets/ and the rest"),
    ("assets/music/host_user.cpp", '#include "host/core/png.h"\n', "assets/ and the rest"),
    ("unknown/file.cpp", "", "has no floor"),
    ("mixer/machine_user.cpp", '#include "platform/machine/machine.h"\n',
     "only the program interface"),
    ("common/loader_user.cpp", '#include "platform/program/program_loader.h"\n',
     "only the program interface"),
    ("platform/sound/card.cpp", '#include "platform/machine/machine.h"\n', "through their context"),
    ("platform/chips/dos_user.cpp", '#include "platform/firmware/bios.cpp"\n',
     "neither the firmware"),
    ("host/native/player.cpp", '#include "common/contract.h"\n',
     "only through the program loader"),
    ("launcher/host_user.cpp", '#include "host/core/host.h"\n', "is not below"),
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
