#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when the areas of one folder (its first-level sub-folders, their ui/
# included; files directly in the folder form an area of their own) include
# each other in a cycle. A shared piece moves down into an area both can use.
# Each cycle is printed with one include per step.
set -euo pipefail
cd "$(dirname "$0")/../.."

folders=(app core database jobs library media naming pipelines security servers subtitles support views native)

git grep -n -E '^\s*#\s*include\s*"[a-z_]+/' -- "${folders[@]/%//*.h}" "${folders[@]/%//*.cpp}" |
python3 -c '
import re, sys, collections
edges = collections.defaultdict(dict)
for line in sys.stdin:
    path, _, text = line.split(":", 2)
    target = re.search(r"\"([^\"]+)\"", text).group(1).split("/")
    source = path.split("/")
    if target[0] != source[0]:
        continue
    a = source[1] if len(source) > 2 else "."
    b = target[1] if len(target) > 2 else "."
    if a != b:
        edges[source[0]].setdefault((a, b), path + " -> " + "/".join(target))
found = 0
for folder, pairs in sorted(edges.items()):
    graph = collections.defaultdict(set)
    for a, b in pairs:
        graph[a].add(b)
    index, low, stack, on, counter, groups = {}, {}, [], set(), [0], []
    def visit(v):
        index[v] = low[v] = counter[0]; counter[0] += 1; stack.append(v); on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w); low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop(); on.discard(w); group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))
    for v in sorted(graph):
        if v not in index:
            visit(v)
    for group in groups:
        found += 1
        print("area-cycles: %s/ areas %s include each other:" % (folder, ", ".join(group)), file=sys.stderr)
        for (a, b), example in sorted(pairs.items()):
            if a in group and b in group:
                print("  %s -> %s: %s" % (a, b, example), file=sys.stderr)
if found:
    sys.exit(1)
print("area-cycles: no folder has areas that include each other")
'
