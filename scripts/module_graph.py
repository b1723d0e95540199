#!/usr/bin/env python3
"""The include graph of the game's modules (the folders of src/kelvash).

Usage: module_graph.py SRC_KELVASH      prints "module -> modules it includes"
                                        and exits 1 when the graph has a cycle
       module_graph.py --self-test      checks the check on small trees

A module's internal/ folder belongs to the module. Each cycle is printed with
the includes that close it, so the one to cut is easy to find.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"kelvash/([^/"]+)/([^"]+)"')


def read_graph(root):
    modules = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
    edges = {m: {} for m in modules}
    for m in modules:
        for folder, _, files in os.walk(os.path.join(root, m)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        hit = INCLUDE.match(line)
                        if hit and hit.group(1) != m and hit.group(1) in edges:
                            where = os.path.relpath(path, root) + " -> " + hit.group(1) + "/" + hit.group(2)
                            edges[m].setdefault(hit.group(1), []).append(where)
    return edges


def cycles(edges):
    """The strongly connected parts of more than one module (Tarjan)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for v in edges:
        if v not in index:
            visit(v)
    return found


def check(root, out=sys.stdout):
    edges = read_graph(root)
    for m in edges:
        print(f"{m} -> {' '.join(sorted(edges[m]))}", file=out)
    bad = cycles(edges)
    for part in bad:
        print(f"cycle among {', '.join(part)}:", file=out)
        for m in part:
            for w in sorted(edges[m]):
                if w in part:
                    for where in edges[m][w]:
                        print(f"  {where}", file=out)
    return 1 if bad else 0


def self_test():
    def tree(files):
        root = tempfile.mkdtemp()
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    class Sink:
        def write(self, _):
            pass

    cases = [
        ("one way", {"a/x.h": '#include "kelvash/b/y.h"\n', "b/y.h": "", "c/z.cpp": '#include "kelvash/a/x.h"\n'}, 0),
        ("two modules", {"a/x.h": '#include "kelvash/b/y.h"\n', "b/y.cpp": '#include "kelvash/a/x.h"\n'}, 1),
        ("through internal", {"a/x.h": '#include "kelvash/b/internal/y.h"\n',
                              "b/internal/y.h": '#include "kelvash/c/z.h"\n',
                              "c/z.cpp": '  #  include "kelvash/a/x.h"\n'}, 1),
        ("own module", {"a/x.h": '#include "kelvash/a/internal/y.h"\n', "a/internal/y.h": ""}, 0),
    ]
    failed = 0
    for name, files, expected in cases:
        got = check(tree(files), Sink())
        if got != expected:
            print(f"self-test '{name}': exit {got}, expected {expected}")
            failed = 1
    return failed


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1]))
