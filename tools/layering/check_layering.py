#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder its layer may not use.

Usage: check_layering.py [ROOT]. The allowed includes are read from ROOT/layers.txt. Prints one
line per wrong include, naming the file, the line and the include, and exits 1; exits 0 and
prints a one-line summary when every include keeps to the order.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Headers of the published interface folder are included by their short path.
PUBLIC_PREFIX = ("snapvue/", "include/snapvue/")
FREE_FOLDERS = ("tests", "bench", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                sys.exit(f"{path}:{number}: expected 'folder: allowed names...'")
            folder, allowed = line.split(":", 1)
            layers[folder.strip()] = allowed.split()
    return layers


def owner(path, layers):
    """The longest declared folder holding path, or None."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(include):
    if include.startswith("snapvue/"):
        return "include/" + include
    return include


def allowed(target, source_folder, layers):
    if target == source_folder or target.startswith(source_folder + "/"):
        return True
    for name in layers[source_folder]:
        if name == "platform":
            if target.startswith("platform/"):
                return True
        elif target == name or target.startswith(name + "/"):
            return True
    return False


def check(root):
    layers = read_layers(os.path.join(root, "layers.txt"))
    problems = []
    files = 0
    for folder in sorted({f.split("/")[0] for f in layers}):
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                source_folder = owner(rel, layers)
                if source_folder is None:
                    problems.append(f"{rel}: folder not declared in layers.txt")
                    continue
                files += 1
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(m.group(1))
                        if target.split("/")[0] in FREE_FOLDERS:
                            problems.append(f"{rel}:{number}: includes \"{m.group(1)}\": "
                                            f"product code may not include test code")
                        elif not allowed(target, source_folder, layers):
                            problems.append(f"{rel}:{number}: includes \"{m.group(1)}\", but "
                                            f"{source_folder} may include only: "
                                            f"{' '.join(layers[source_folder]) or '(nothing)'}")
    return files, problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    files, problems = check(root)
    for p in problems:
        print("layering: " + p)
    if problems:
        print(f"layering: {len(problems)} include(s) against the order in layers.txt")
        return 1
    print(f"layering: {files} files keep to the order in layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
