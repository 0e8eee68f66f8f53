#!/usr/bin/env python3
"""Draws the program's libraries and their links, lowest layer at the bottom.

    python3 tools/draw-layers.py [build-dir] [output.svg|.png]
                                     (defaults: build, docs/library-graph.svg)

Asks CMake to draw the link graph of a configured build folder
(cmake --graphviz), keeps the project's libraries (those declared with
vellumo_library() under src/, and the compiled-in resources), drops the links
implied by others (Graphviz's tred) and renders it with dot. An arrow runs
from a library to one it links, so every arrow points down; the script fails
if one would climb the order of VELLUMO_SOURCE_DIRS. Boxes are shaded by kind:
QtCore only, QtGui, QtWidgets.

Needs Graphviz (dot, tred). Run it again after changing a CMakeLists.txt and
commit the drawing with the change.
"""

import importlib.util
import os
import re
import subprocess
import sys

SOURCE_ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
DECLARATION = re.compile(r"vellumo_library\(\s*(\w+)((?:\s+(?:GUI|WIDGETS))?)")
KIND_COLOURS = {"": "#f2efe6", "GUI": "#dbe8f4", "WIDGETS": "#f6dcd0", "RESOURCES": "#e4e4e4"}
KIND_NAMES = {"": "QtCore", "GUI": "QtGui", "WIDGETS": "QtWidgets", "RESOURCES": "resources"}

# The layer order and the link graph are read as the layering check reads them.
_spec = importlib.util.spec_from_file_location("check_layers", os.path.join(os.path.dirname(__file__), "check-layers.py"))
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)


def fail(message):
    print(f"draw-layers: {message}", file=sys.stderr)
    sys.exit(2)


def libraries(folders):
    """name -> (layer, folder, kind), the layer being (folder index, declaration index)."""
    found = {"vellumo_resources": ((-1, 0), "resources", "RESOURCES")}
    for index, folder in enumerate(folders):
        path = os.path.join(SOURCE_ROOT, folder, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for order, match in enumerate(DECLARATION.finditer(text)):
            found[match.group(1)] = ((index, order), folder, match.group(2).strip())
    return found


def run(command, text):
    result = subprocess.run(command, input=text, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        fail(f"{command[0]} failed")
    return result.stdout


def main():
    args = sys.argv[1:]
    if len(args) > 2 or any(a.startswith("-") for a in args):
        fail("usage: draw-layers.py [build-dir] [output.svg]")
    build_dir = os.path.realpath(args[0] if args else os.path.join(SOURCE_ROOT, "build"))
    output = os.path.realpath(args[1] if len(args) > 1 else os.path.join(SOURCE_ROOT, "docs", "library-graph.svg"))
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        fail(f"{build_dir} is not a configured build folder")

    libs = libraries(check_layers.layer_folders(SOURCE_ROOT))
    declared = check_layers.cmake_links(build_dir, "draw-layers")
    links = sorted({(a, b) for a, targets in declared.items() for b in targets if a in libs and b in libs and a != b})
    climbing = [f"{a} -> {b}" for a, b in links if libs[b][0] >= libs[a][0]]
    if climbing:
        fail("links that climb the layers: " + ", ".join(climbing))

    def short(name):
        return name[len("vellumo_"):] if name.startswith("vellumo_") else name

    out = ["digraph libraries {",
           '  graph [rankdir=TB, ranksep=0.45, nodesep=0.25, fontname="Helvetica", fontsize=11,',
           '         label="Vellumo libraries: an arrow runs from a library to one it links '
           '(links implied by others left out)", labelloc=t];',
           '  node [shape=box, style="rounded,filled", fontname="Helvetica", fontsize=10];',
           '  edge [color="#6b6b6b", arrowsize=0.6];']
    for name, (_, folder, kind) in sorted(libs.items(), key=lambda item: item[1][0]):
        out.append(f'  "{short(name)}" [label="{short(name)}\\n{folder}", fillcolor="{KIND_COLOURS[kind]}"];')
    for a, b in links:
        out.append(f'  "{short(a)}" -> "{short(b)}";')
    # The legend: one box per kind, side by side at the top.
    out.append("  subgraph cluster_legend { label=\"kind\"; fontsize=10; color=\"#bbbbbb\";")
    for kind, colour in KIND_COLOURS.items():
        out.append(f'    "legend {KIND_NAMES[kind]}" [label="{KIND_NAMES[kind]}", fillcolor="{colour}"];')
    out.append("  }")
    out.append("}")
    reduced = run(["tred"], "\n".join(out) + "\n")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    # The output's extension names the format (svg for docs/, png to look at).
    fmt = os.path.splitext(output)[1].lstrip(".") or "svg"
    result = subprocess.run(["dot", f"-T{fmt}", "-o", output], input=reduced, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        fail("dot failed")
    shown = os.path.relpath(output, SOURCE_ROOT) if output.startswith(SOURCE_ROOT + os.sep) else output
    print(f"draw-layers: {len(libs)} libraries, {len(links)} links, drawn into {shown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
