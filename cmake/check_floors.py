#!/usr/bin/env python3
"""Checks that every project source includes only from its own floor or below.

The floors come from the top CMakeLists.txt (VELDOR_FLOORS, bottom up), which
passes them here, so the rule has one written form:

- a file may include a header of its own floor or of a floor listed before
  it;
- the subsystem folders (VELDOR_SUBSYSTEMS) stand on one level: one may
  include another only when the allow-list (VELDOR_SUBSYSTEM_USES,
  "user>used" pairs) says so, and then only the folder's one public header
  (`disputes/disputes.h`);
- every source file lies on a floor, so a new folder must be listed.

Every `#include "..."` of every .h and .cpp is checked, tests and benchmarks
included; includes are written from the source root. Build folders (any
folder holding a CMakeCache.txt) and hidden folders are skipped.

    check_floors.py --root DIR --floors a b c --subsystems b c --allow c>b
    check_floors.py --self-test

Exit status 0 when the tree keeps the rule, 1 with one line per fault.
"""

import argparse
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.cpp')


def floor_of(path, floors):
    """The floor of a root-relative path: the longest listed folder holding it."""
    best = None
    for floor in floors:
        if (path == floor or path.startswith(floor + '/')) and (best is None or len(floor) > len(best)):
            best = floor
    return best


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.')
                         and not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def check(root, floors, subsystems, allowed):
    """The faults of the tree under root, one text each."""
    rank = {floor: i for i, floor in enumerate(floors)}
    faults = []
    for path in sources(root):
        here = floor_of(path, floors)
        if here is None:
            faults.append(f'{path}: not on any floor (add its folder to VELDOR_FLOORS)')
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                there = floor_of(target, floors)
                where = f'{path}:{number}: includes "{target}"'
                if there is None:
                    faults.append(f'{where}, which is on no floor')
                elif there == here:
                    continue
                elif here in subsystems and there in subsystems:
                    public = f'{there}/{os.path.basename(there)}.h'
                    if (here, there) not in allowed:
                        faults.append(f'{where}: subsystem {here} may not use {there} '
                                      f'(not in VELDOR_SUBSYSTEM_USES)')
                    elif target != public:
                        faults.append(f'{where}: {here} reaches {there} only through "{public}"')
                elif rank[there] > rank[here]:
                    faults.append(f'{where}: {there} stands above {here}')
    return faults


def parse_allowed(pairs):
    allowed = set()
    for pair in pairs:
        user, sep, used = pair.partition('>')
        if not sep:
            raise SystemExit(f'check_floors: "{pair}" is not a user>used pair')
        allowed.add((user, used))
    return allowed


def self_test():
    """Plants small trees and checks that each fault is found, and only it."""
    floors = ['base', 'mid', 'sub/a', 'sub/b', 'sub/c', 'top']
    subsystems = {'sub/a', 'sub/b', 'sub/c'}
    allowed = {('sub/b', 'sub/a')}
    cases = [
        ('clean tree', {'mid/m.cpp': 'base/x.h', 'sub/b/s.h': 'sub/a/a.h', 'top/t_test.cpp': 'sub/c/z.h'}, []),
        ('higher floor', {'base/x.cpp': 'mid/m.h'}, ['base/x.cpp:1: includes "mid/m.h": mid stands above base']),
        ('test file too', {'mid/m_test.cpp': 'top/t.h'}, ['mid/m_test.cpp:1: includes "top/t.h": top stands above mid']),
        ('sibling not allowed', {'sub/a/s.cpp': 'sub/b/t.h'},
         ['sub/a/s.cpp:1: includes "sub/b/t.h": subsystem sub/a may not use sub/b (not in VELDOR_SUBSYSTEM_USES)']),
        ('sibling internals', {'sub/b/s.cpp': 'sub/a/rules.h'},
         ['sub/b/s.cpp:1: includes "sub/a/rules.h": sub/b reaches sub/a only through "sub/a/a.h"']),
        ('sibling listed before', {'sub/c/s.cpp': 'sub/a/t.h'},
         ['sub/c/s.cpp:1: includes "sub/a/t.h": subsystem sub/c may not use sub/a (not in VELDOR_SUBSYSTEM_USES)']),
        ('folder not listed', {'orders/o.cpp': 'base/x.h'}, ['orders/o.cpp: not on any floor (add its folder to VELDOR_FLOORS)']),
        ('header of no floor', {'mid/m.cpp': 'elsewhere/e.h'}, ['mid/m.cpp:1: includes "elsewhere/e.h", which is on no floor']),
    ]
    failed = 0
    for what, files, want in cases:
        with tempfile.TemporaryDirectory(prefix='veldor-floors-') as root:
            for path, target in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                    f.write(f'#include "{target}"\n#include <vector>\n')
            got = check(root, floors, subsystems, allowed)
        if got != want:
            failed += 1
            print(f'self-test "{what}": expected {want}, got {got}')
    print(f'{len(cases) - failed} of {len(cases)} planted trees judged as expected')
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--root')
    p.add_argument('--floors', nargs='*', default=[])
    p.add_argument('--subsystems', nargs='*', default=[])
    p.add_argument('--allow', nargs='*', default=[])
    p.add_argument('--self-test', action='store_true')
    a = p.parse_args()
    if a.self_test:
        return self_test()
    if not a.root or not a.floors:
        p.error('--root and --floors are needed')
    floors, subsystems = a.floors, set(a.subsystems)
    for s in subsystems - set(floors):
        p.error(f'subsystem {s} is not in the floor list')
    faults = check(a.root, floors, subsystems, parse_allowed(a.allow))
    for fault in faults:
        print(fault)
    print(f'{len(faults)} include(s) break the floors' if faults else 'every include keeps the floors')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
