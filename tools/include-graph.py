#!/usr/bin/env python3
"""Prints the include arrows between the folders of src/ and those that run upward.

An arrow from folder A to folder B (a source of src/A includes a header of src/B) runs upward
when zel_B is not among the libraries zel_A links, as src/CMakeLists.txt lists them
(zel_module(NAME DEPS ...) and the application's target_link_libraries). Inside src/model the
script also counts the includes that run upward between its own groups of files, as
tools/include-groups.txt ranks them (a file of a lower group including one of a higher group):
each line is "group: FileStem ...", lowest group first, "*" naming the group of every other file.

  tools/include-graph.py [--tree DIR] [--arrows] [--model]

Exit status 1 when an arrow between folders runs upward.
"""
import argparse
import collections
import os
import re
import sys


def read_deps(tree):
    text = open(os.path.join(tree, 'src', 'CMakeLists.txt')).read()
    deps = {}
    for m in re.finditer(r'zel_module\((\w+)(?:\s+DEPS([^)]*))?\)', text):
        deps[m.group(1)] = [d[len('zel_'):] for d in (m.group(2) or '').split() if d.startswith('zel_')]
    m = re.search(r'target_link_libraries\(zel_app PUBLIC([^)]*)\)', text)
    if m:
        deps['app'] = [d[len('zel_'):] for d in m.group(1).split() if d.startswith('zel_')]
    closure = {}

    def close(name, seen):
        if name in closure:
            return closure[name]
        out = set()
        for d in deps.get(name, []):
            if d not in seen:
                out.add(d)
                out |= close(d, seen | {d})
        closure[name] = out
        return out

    for name in deps:
        close(name, {name})
    return closure


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def includes(path):
    try:
        with open(path, errors='replace') as f:
            for line in f:
                m = INCLUDE.match(line)
                if m:
                    yield m.group(1)
    except OSError:
        return


def sources(tree):
    src = os.path.join(tree, 'src')
    for folder in sorted(os.listdir(src)):
        base = os.path.join(src, folder)
        if not os.path.isdir(base):
            continue
        for root, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    path = os.path.join(root, name)
                    yield folder, os.path.relpath(path, src)


def read_groups(tree):
    path = os.path.join(tree, 'tools', 'include-groups.txt')
    ranks, order, default = {}, [], None
    if not os.path.exists(path):
        return ranks, order, default
    for line in open(path):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        group, _, pattern = line.partition(':')
        group = group.strip()
        if group not in order:
            order.append(group)
        for name in pattern.split():
            if name == '*':
                default = group
            else:
                ranks[name] = group
    return ranks, order, default or (order[0] if order else None)


def group_of(rel, ranks, default):
    stem = os.path.splitext(os.path.basename(rel))[0]
    return ranks.get(stem, default)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--tree', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    ap.add_argument('--arrows', action='store_true', help='list every arrow between folders')
    ap.add_argument('--model', action='store_true', help='list the upward includes inside src/model')
    args = ap.parse_args()
    tree = os.path.abspath(args.tree)
    closure = read_deps(tree)
    arrows = collections.Counter()
    upward = []
    inner = []
    ranks, order, default = read_groups(tree)
    for folder, rel in sources(tree):
        for inc in includes(os.path.join(tree, 'src', rel)):
            target = inc.split('/', 1)[0]
            if '/' not in inc or not os.path.isdir(os.path.join(tree, 'src', target)):
                continue
            if target != folder:
                arrows[(folder, target)] += 1
                if folder in closure and target not in closure[folder]:
                    upward.append((rel, inc))
            elif folder == 'model' and order:
                a = group_of(rel, ranks, default)
                b = group_of(inc, ranks, default)
                if order.index(b) > order.index(a):
                    inner.append((rel, inc, a, b))
    if args.arrows:
        for (a, b), n in sorted(arrows.items()):
            print(f'{a} -> {b}: {n}')
    for rel, inc in upward:
        print(f'upward: src/{rel} includes {inc}')
    if args.model:
        for rel, inc, a, b in inner:
            print(f'inside model: src/{rel} ({a}) includes {inc} ({b})')
    print(f'folders: {len(closure)}, arrows between folders: {len(arrows)}, upward: {len(upward)}')
    if order:
        print(f'upward includes inside src/model: {len(inner)}')
    return 1 if upward else 0


if __name__ == '__main__':
    sys.exit(main())
