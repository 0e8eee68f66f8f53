#!/usr/bin/env python3
"""Checks that the build keeps the program's layering honest.

    python3 tools/check-layers.py [--all] [build-dir]      (default: build)

Reads the targets, their sources and include paths from CMake's file API
(codemodel-v2) of a configured build folder, and the links each target
declares from CMake's own drawing of the link graph (--graphviz), and reports:

  include  a source of target T includes a header that belongs to library L,
           but T does not link L, directly or through what it links;
  link     a library declares a link to a library of a higher layer, or of
           its own folder but declared after it (any chain of links that
           climbs has such a link on it);
  pool     a source of a library under src/ names Qt's global pool: the page
           owns the pools its work runs on (core/WorkerPools.h), hands them
           down and drains them before its services go, while nobody waits
           for Qt's. The few sources that only read it, or split one call's
           work there and wait for it inside the call, are listed in
           GLOBAL_POOL_ALLOWED with the reason.

The order of the layers is written in one place: the list VELLUMO_SOURCE_DIRS
in the top CMakeLists.txt, lowest layer first. A library's layer is the
position of the folder whose CMakeLists.txt declares it; libraries declared in
the same folder stack in the order they are declared there. Targets declared in
the top folder or in resources/ (precompiled headers, compiled-in resources)
sit below every layer; targets declared anywhere else (the program, tests,
tools, benchmarks) sit above them all and may link anything.

A header belongs to the libraries that list it among their sources; a header
no library lists belongs to the library that compiles the sources of its
folder. Headers of programs (a test's own fixtures) and generated headers that
no library owns are not checked. The includes of the test and benchmark trees
(tests/, bench/) are checked only with --all.

Each finding is printed as `file:line: include|link ...` with the reason; the
exit status is 1 when there is any, 0 otherwise. The compiler already refuses most of these: each library's only include
folder holds its own headers (cmake/Vellumo.cmake), and vellumo_library()
refuses a link to a library not declared before it. The script names the
library to link or the link to drop, and also sees links added with a plain
target_link_libraries() and includes reached through a relative path.

The script asks CMake for both
itself (it writes the file API query and re-runs CMake on the build folder,
drawing the graph into <build>/check-layers/), so a stale reply never hides a
change to a CMakeLists.txt.
"""

import json
import os
import re
import subprocess
import sys
from collections import defaultdict

SOURCE_ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
HEADER_EXTENSIONS = (".h", ".hpp")
SCANNED_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".cxx")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
BOTTOM_FOLDERS = (".", "resources")
LIBRARY_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY")
TEST_FOLDERS = ("tests", "bench")
GLOBAL_POOL = "QThreadPool::globalInstance"
GLOBAL_POOL_ALLOWED = {
    # Asks whether the building thread is one of Qt's, to leave those alone.
    "src/editor/canvas/ElementRasters.cpp",
    # Splits one picture's rows over Qt's pool and waits for them inside the
    # call, as Qt's own raster engine does.
    "src/render/ParallelRows.cpp",
    # Sizes its work by the number of Qt's threads.
    "src/render/PngEncoder.cpp",
    # Reads and parses the compiled-in templates, which touch nothing of the page.
    "src/newproject/TemplateRegistry.cpp",
    # Groups the event files of the process-wide telemetry module; still to
    # be handed the page's pool.
    "src/telemetry/TelemetryUpload.cpp",
}


def fail(message):
    print(f"check-layers: {message}", file=sys.stderr)
    sys.exit(2)


def layer_folders(source_root):
    """The folders of VELLUMO_SOURCE_DIRS in the top CMakeLists.txt, in order."""
    path = os.path.join(source_root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(\s*VELLUMO_SOURCE_DIRS\b(.*?)\)", text, re.S)
    if not match:
        fail(f"{path}: no set(VELLUMO_SOURCE_DIRS ...) to read the layer order from")
    body = re.sub(r"#[^\n]*", "", match.group(1))
    return body.split()


def read_codemodel(build_dir):
    api = os.path.join(build_dir, ".cmake", "api", "v1")
    query = os.path.join(api, "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    if not os.path.exists(query):
        open(query, "w").close()
    # Re-running CMake for the drawing also writes the file API's reply.
    links = cmake_links(build_dir, "check-layers")
    reply = os.path.join(api, "reply")
    indexes = sorted(n for n in os.listdir(reply) if n.startswith("index-") and n.endswith(".json"))
    if not indexes:
        fail(f"no file API reply in {reply}")
    with open(os.path.join(reply, indexes[-1]), encoding="utf-8") as f:
        index = json.load(f)
    codemodel_file = index["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel_file), encoding="utf-8") as f:
        codemodel = json.load(f)
    configuration = codemodel["configurations"][0]
    targets = {}
    for entry in configuration["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
            targets[entry["id"]] = json.load(f)
    return codemodel["paths"]["source"], targets, links


def cmake_links(build_dir, subfolder):
    """The links each target declares, by name, from CMake's own drawing of
    the build folder's link graph (written under <build>/<subfolder>/)."""
    # One drawing of the whole graph, not one per target.
    options = os.path.join(build_dir, "CMakeGraphVizOptions.cmake")
    if not os.path.exists(options):
        with open(options, "w", encoding="utf-8") as f:
            f.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    graph = os.path.join(build_dir, subfolder, "links.dot")
    os.makedirs(os.path.dirname(graph), exist_ok=True)
    result = subprocess.run(["cmake", f"--graphviz={graph}", build_dir],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        fail(f"cmake failed on {build_dir}")
    return read_links(graph)


def read_links(graph):
    """The links each target declares, by name, from CMake's graphviz drawing."""
    labels = {}
    links = defaultdict(set)
    node = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
    edge = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
    with open(graph, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for text in lines:
        match = node.match(text)
        if match:
            labels[match.group(1)] = match.group(2)
    for text in lines:
        match = edge.match(text)
        if match and match.group(1) in labels and match.group(2) in labels:
            links[labels[match.group(1)]].add(labels[match.group(2)])
    return links


def declaration_line(target, folder):
    """The line of `folder`/CMakeLists.txt where the target is declared."""
    graph = target.get("backtraceGraph", {})
    files = graph.get("files", [])
    nodes = graph.get("nodes", [])
    wanted = "CMakeLists.txt" if folder == "." else f"{folder}/CMakeLists.txt"
    node = target.get("backtrace")
    while node is not None:
        entry = nodes[node]
        if files[entry["file"]] == wanted and "line" in entry:
            return entry["line"]
        node = entry.get("parent")
    return 0


def main():
    args = sys.argv[1:]
    check_tests = "--all" in args
    args = [a for a in args if a != "--all"]
    if len(args) > 1 or any(a.startswith("-") for a in args):
        fail("usage: check-layers.py [--all] [build-dir]")
    build_dir = os.path.realpath(args[0] if args else os.path.join(SOURCE_ROOT, "build"))
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        fail(f"{build_dir} is not a configured build folder")
    source_root, raw_targets, declared_links = read_codemodel(build_dir)
    source_root = os.path.realpath(source_root)
    folders = layer_folders(source_root)

    def relative(path):
        return os.path.relpath(path, source_root)

    # Targets that compile or own files; utilities (autogen, resources) are not layers.
    targets = {}
    for tid, t in raw_targets.items():
        if t["type"] in ("UTILITY",):
            continue
        folder = t["paths"]["source"]
        line = declaration_line(t, folder)
        if folder in folders:
            layer = (1, folders.index(folder), line)
        elif folder in BOTTOM_FOLDERS:
            layer = (0, 0, 0)
        else:
            layer = None  # program, tests, tools, benchmarks: above every layer
        targets[tid] = {
            "name": t["name"],
            "folder": folder,
            "line": line,
            "layer": layer,
            "raw": t,
        }
    names = {tid: info["name"] for tid, info in targets.items()}
    by_name = {info["name"]: tid for tid, info in targets.items()}
    for tid, info in targets.items():
        info["links"] = sorted((by_name[n] for n in declared_links.get(info["name"], ()) if n in by_name),
                               key=lambda t: names[t])
    # What each target links directly or through what it links.
    for tid, info in targets.items():
        seen = set()
        stack = list(info["links"])
        while stack:
            other = stack.pop()
            if other not in seen:
                seen.add(other)
                stack.extend(targets[other]["links"])
        info["closure"] = seen - {tid}

    # Who owns each header: the libraries listing it, else the one compiling its folder.
    owners = defaultdict(set)
    folder_owners = defaultdict(set)
    files_of = defaultdict(set)
    for tid, info in targets.items():
        for source in info["raw"].get("sources", []):
            if source.get("isGenerated"):
                continue
            path = os.path.realpath(os.path.join(source_root, source["path"]))
            files_of[tid].add(path)
            if info["raw"]["type"] not in LIBRARY_TYPES:
                continue
            if path.endswith(HEADER_EXTENSIONS):
                owners[path].add(tid)
            else:
                folder_owners[os.path.dirname(path)].add(tid)
    for folder, tids in folder_owners.items():
        if len(tids) != 1:
            continue
        (tid,) = tids
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if name.endswith(HEADER_EXTENSIONS) and path not in owners:
                owners[path] = {tid}
                files_of[tid].add(path)

    findings = []
    headers_root = os.path.join(source_root, "src")

    # include: a header of a library the target does not link.
    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        if not check_tests and info["folder"].split("/")[0] in TEST_FOLDERS:
            continue
        groups = info["raw"].get("compileGroups", [])
        include_dirs = []
        for group in groups:
            for entry in group.get("includes", []):
                path = os.path.realpath(os.path.join(source_root, entry["path"]))
                if path not in include_dirs:
                    include_dirs.append(path)
        reachable = info["closure"] | {tid}
        for path in sorted(files_of[tid]):
            if not path.endswith(SCANNED_EXTENSIONS):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, text in enumerate(lines, 1):
                match = INCLUDE_LINE.match(text)
                if not match:
                    continue
                quote, name = match.groups()
                # Each library's include folder holds only its own headers,
                # so a header of an unlinked library is not on the target's
                # include path at all: look for it under src/ as well, to
                # name the library the target should link.
                candidates = ([os.path.dirname(path)] if quote == '"' else []) + include_dirs + [headers_root]
                header = None
                for root in candidates:
                    candidate = os.path.realpath(os.path.join(root, name))
                    if os.path.isfile(candidate):
                        header = candidate
                        break
                homes = owners.get(header) if header else None
                if not homes or homes & reachable:
                    continue
                home = " / ".join(sorted(names[h] for h in homes))
                findings.append(
                    f"{relative(path)}:{number}: include {name}: the header belongs to {home}, "
                    f"which {info['name']} does not link")

    # link: a library linking a library of a higher layer. Every path that
    # climbs has such a link on it, so the direct links are the ones to show.
    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        layer = info["layer"]
        if layer is None:
            continue
        for up in info["links"]:
            other = targets[up]
            if other["layer"] is not None and other["layer"] <= layer:
                continue
            if other["layer"] is None:
                why = f"{other['folder']} is not a library folder of VELLUMO_SOURCE_DIRS"
            elif other["folder"] == info["folder"]:
                why = f"{other['name']} is declared after it in {info['folder']}/CMakeLists.txt"
            else:
                why = f"{other['folder']} comes after {info['folder']} in VELLUMO_SOURCE_DIRS"
            cmake_file = "CMakeLists.txt" if info["folder"] == "." else f"{info['folder']}/CMakeLists.txt"
            findings.append(f"{cmake_file}:{info['line']}: link {info['name']} -> {other['name']}: "
                            f"links upward, {why}")

    # pool: Qt's global pool named by a library of the program.
    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        if info["raw"]["type"] not in LIBRARY_TYPES:
            continue
        for path in sorted(files_of[tid]):
            name = relative(path)
            if not name.startswith("src/") or name in GLOBAL_POOL_ALLOWED or not path.endswith(SCANNED_EXTENSIONS):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    if GLOBAL_POOL in text:
                        findings.append(f"{name}:{number}: pool {GLOBAL_POOL}(): run the work on a pool the page "
                                        f"owns and hands down (core/WorkerPools.h)")

    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} layering violation(s)", file=sys.stderr)
        return 1
    print("check-layers: every include is linked and every link goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
