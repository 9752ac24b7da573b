"""Puts the program and exactly the DLLs it needs into a fresh dist/ directory.

Usage: assemble_dist.py PROGRAM DIST --search DIR... --plugin DLL...

The plugins (loaded by the toolkit at run time, so no import names them) go to
the directory named like their own (platforms/, styles/, bearer/) beside the
program. Every DLL that the program or a plugin imports, directly or through
another DLL, is copied from the first search directory that holds it; a DLL
found in none must be one of Windows' own (Wine's system32 holds it), else this
fails. Nothing else is copied.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"
# Wine's builtin Windows DLLs stand in for the system's own.
SYSTEM_DLL_DIRS = glob.glob("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows") + glob.glob("/usr/lib/wine/x86_64-windows")


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def find_in(dirs, name):
    for d in dirs:
        for entry in os.listdir(d):
            if entry.lower() == name.lower():
                return os.path.join(d, entry)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("dist")
    parser.add_argument("--search", action="append", default=[])
    parser.add_argument("--plugin", action="append", default=[])
    args = parser.parse_args()

    shutil.rmtree(args.dist, ignore_errors=True)
    os.makedirs(args.dist)
    shutil.copy2(args.program, args.dist)
    pending = [args.program]
    for plugin in args.plugin:
        target = os.path.join(args.dist, os.path.basename(os.path.dirname(plugin)))
        os.makedirs(target, exist_ok=True)
        shutil.copy2(plugin, target)
        pending.append(plugin)

    copied, system, missing = {}, set(), set()
    while pending:
        for name in imports(pending.pop()):
            key = name.lower()
            if key in copied or key in system:
                continue
            found = find_in(args.search, name)
            if found:
                copied[key] = found
                shutil.copy2(found, args.dist)
                pending.append(found)
            elif find_in(SYSTEM_DLL_DIRS, name):
                system.add(key)
            else:
                missing.add(name)
    if missing:
        sys.exit("not found in the search directories nor among Windows' own DLLs: " + ", ".join(sorted(missing)))
    for key in sorted(copied):
        print("  %s  (from %s)" % (os.path.basename(copied[key]), os.path.dirname(copied[key])))
    print("  system DLLs used: " + ", ".join(sorted(system)))


if __name__ == "__main__":
    main()
