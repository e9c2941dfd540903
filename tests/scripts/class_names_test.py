#!/usr/bin/env python3
"""Fails when two headers define a class of the same name.

All of app/, platform/ and host/ link into one program, so two different
classes of one name break the one-definition rule: the linker keeps one
vtable and one type_info, and a call or a cast through the other goes wrong
without a word. Classes in .cpp files live in anonymous namespaces and are
not looked at.

Usage: tests/scripts/class_names_test.py [--root DIR]
"""
import os
import re
import sys

DEFINITION = re.compile(r'^(?:class|struct)\s+([A-Z]\w*)(?:\s+final)?\s*(?::(?!:)|\{|$)', re.M)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
    if '--root' in sys.argv:
        root = sys.argv[sys.argv.index('--root') + 1]
    defined = {}
    for top in ('app', 'platform', 'host'):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith('.h'):
                    continue
                path = os.path.join(folder, name)
                text = open(path, encoding='utf-8', errors='replace').read()
                for match in DEFINITION.finditer(text):
                    defined.setdefault(match.group(1), []).append(os.path.relpath(path, root))
    twice = {name: paths for name, paths in defined.items() if len(set(paths)) > 1}
    for name, paths in sorted(twice.items()):
        print(f'{name} is defined in {" and ".join(sorted(set(paths)))}: rename one')
    if twice:
        print(f'class_names: {len(twice)} class name(s) defined twice')
        return 1
    print(f'class_names: {len(defined)} classes, each defined once')
    return 0


if __name__ == '__main__':
    sys.exit(main())
