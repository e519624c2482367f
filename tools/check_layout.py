#!/usr/bin/python3
"""Checks the shape of the source tree that its readers rely on:

- no include cycle between the units of src/ (a unit is a header with its
  source file: folder/name.h and folder/name.cpp);
- no include runs from a lower layer to a higher one;
- no source file over 600 lines;
- src/platform holds no picture class and src/image no thread or lock;
- each DICOM UID string is written once.

Prints what it finds and ends with 1 when anything is wrong.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SRC = os.path.join(ROOT, "src")
MAX_LINES = 600
# Lower layers first; a unit may include its own layer and those before it.
# The caller-side programs sit on the command layer, beside the converter's own.
# The migration report reads DICOM files and draws thumbnails for the batch.
LAYERS = ["platform", "graphics", "util", "command", "dicom", "image", "run", "report", "caller"]
# Layers that are side by side: neither may include the other.
SIDE_BY_SIDE = {("dicom", "image"), ("image", "dicom"), ("graphics", "util"), ("util", "graphics"),
                ("graphics", "command"), ("graphics", "dicom"),
                ("caller", "graphics"), ("caller", "dicom"), ("caller", "image"), ("caller", "run"),
                ("report", "image"), ("report", "run"), ("report", "command")}
PICTURE_CLASSES = re.compile(r"\bclass\s+T(Bitmap|Canvas|Picture|Graphic|JPEGImage|Font)\b")
THREADING = re.compile(r"#include\s*<(thread|mutex|condition_variable|future)>|std::(thread|mutex|jthread)\b")
UID = re.compile(r'"(1\.2\.840\.10008\.[0-9.]+)"')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def source_files():
    for folder, _, names in os.walk(SRC):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, SRC).replace(os.sep, "/"), path


def unit_of(relative):
    return os.path.splitext(relative)[0]


def layer_of(relative):
    return relative.split("/")[0]


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                cycle = visit(target)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main():
    problems = []
    graph = {}
    uid_places = {}
    for relative, path in source_files():
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        lines = text.count("\n")
        if lines > MAX_LINES:
            problems.append("%s: %d lines (at most %d)" % (relative, lines, MAX_LINES))
        unit = unit_of(relative)
        for included in INCLUDE.findall(text):
            if not os.path.exists(os.path.join(SRC, included)):
                continue
            target = unit_of(included)
            if target != unit:
                graph.setdefault(unit, set()).add(target)
            source_layer, target_layer = layer_of(relative), layer_of(included)
            if source_layer in LAYERS and target_layer in LAYERS:
                upward = LAYERS.index(target_layer) > LAYERS.index(source_layer)
                if upward or (source_layer, target_layer) in SIDE_BY_SIDE:
                    problems.append("%s includes %s across layers" % (relative, included))
        if relative.startswith("platform/") and PICTURE_CLASSES.search(text):
            problems.append("%s defines a picture class in the platform layer" % relative)
        if relative.startswith("image/") and THREADING.search(text):
            problems.append("%s uses threads or locks inside the image readers" % relative)
        for uid in UID.findall(text):
            uid_places.setdefault(uid, []).append(relative)
    cycle = find_cycle(graph)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    for uid, places in sorted(uid_places.items()):
        if len(places) > 1:
            problems.append("UID %s written in %s" % (uid, ", ".join(places)))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
