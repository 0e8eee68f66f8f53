#!/usr/bin/env python3
"""Checks that the build keeps the program's layering honest.

    python3 tools/check-layers.py [--all] [build-dir]      (default: build)

Reads the targets, their sources and include paths from CMake's file API
(codemodel-v2) of a configured build folder, and the links each target
declares from CMake's own drawing of the link graph (--graphviz), and reports:

  include   a source of target T includes a header that belongs to library L,
            but T's compile does not see L: T does not link L, directly or
            through the public links of what it links;
  relative  an include names its header by a path relative to the including
            file ("../render/DeflateParts.h", or in a library a header found
            only beside the source), which reaches round the include path;
  link      a library declares a link to a library of a higher layer, or of
            its own folder but declared after it (any chain of links that
            climbs has such a link on it); a library that is not a widget
            library links a widget library; a screen links a screen of
            another part of the program; a library below the application top
            that is not a screen links a screen.
  pool      a source of a library under src/ starts work through QtConcurrent
            (QtConcurrent::run, with a pool or without, which takes Qt's global
            pool, or any other of its algorithms): work starts on a pool only
            through runOnPool or mapOnPool (core/Futures.h), so that a task a
            pool drops ends its future cancelled instead of running for ever;
            or a source names Qt's global pool: the page owns the pools its
            work runs on (core/WorkerPools.h), hands them down and drains them
            before its services go, while nobody waits for Qt's. The few
            sources that only read it, or split one call's work there and wait
            for it inside the call, or whose work touches nothing of the page,
            are listed in GLOBAL_POOL_ALLOWED with the reason. A namespace
            alias of QtConcurrent is refused as well, since the calls through
            it no longer name QtConcurrent; and so is a task handed straight to a pool the
            source was given (a QThreadPool pointer or reference, or one of
            the page's pools read through work(), stage(), thumbnails(),
            workers() or pool()) with start(), tryStart() or
            startOnReservedThread(): such a task goes round the pool's gate,
            so the page's drain neither refuses nor cancels it and it can run
            while the services it uses are destroyed. Only the gate itself
            (POOL_GATE) starts tasks on a pool it was handed; a part's own
            pool, held by value or owning pointer, is its own to start;
  name      a helper private to one source of a library (in an anonymous
            namespace, or static) has the name of a public function declared
            in a header of that library or of one it links: each library is
            compiled as one combined source, where the two meet, and a call
            then clashes or silently picks the other. Rename the helper.

The order of the layers is written in one place: the list VELLUMO_SOURCE_DIRS
in the top CMakeLists.txt, lowest layer first. A library's layer is the
position of the folder whose CMakeLists.txt declares it; libraries declared in
the same folder stack in the order they are declared there. Targets declared in
the top folder or in resources/ (precompiled headers, compiled-in resources)
sit below every layer; targets declared anywhere else (the program, tests,
tools, benchmarks) sit above them all and may link anything.

A widget library is one that links Qt6::Widgets itself (vellumo_library()'s
kind WIDGETS); every link is public, so a library that links a widget library
builds on widgets whatever its kind. The screens are the libraries the list
VELLUMO_SCREENS of the top CMakeLists.txt names; a screen's part is its first
folder under src/ (the editor's canvas, panels and page are one part). The
application top is every folder listed after all the screens' folders.

A header belongs to the libraries that list it among their sources; a header
no library lists belongs to the library that compiles the sources of its
folder. Headers of programs (a test's own fixtures) and generated headers that
no library owns are not checked. The includes of the test and benchmark trees
(tests/, bench/) are checked only with --all.

Each finding is printed as `file:line: include|relative|link ...` with the
reason and what to do; the exit status is 1 when there is any, 0 otherwise.
The compiler and the configure step already refuse most of these: each
library's only include folder holds its own headers, and vellumo_library()
refuses a link to a library not declared before it, a widget library linked
by one that is not, and a screen linked by another part (cmake/Vellumo.cmake).
The script names the library to link or the link to drop, and also sees
includes reached through a relative path.

The script asks CMake for both itself (it writes the file API query and
re-runs CMake on the build folder, drawing the graph into
<build>/check-layers/), so a stale reply never hides a change to a
CMakeLists.txt.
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
WIDGETS = "Qt6::Widgets"
# The interfaces through which one screen reaches another's, wired by the page root.
LAUNCHERS = "src/editor/launchers"
GLOBAL_POOL = "QThreadPool::globalInstance"
GLOBAL_POOL_ALLOWED = {
    # Asks whether the building thread is one of Qt's, to leave those alone.
    "src/editor/canvas/ElementRasters.cpp",
    # Splits one picture's rows over Qt's pool and waits for them inside the
    # call, as Qt's own raster engine does.
    "src/render/ParallelRows.cpp",
    # Sizes its work by the number of Qt's threads.
    "src/render/PngEncoder.cpp",
    # Reads and parses the compiled-in templates (runOnPool), which touch
    # nothing of the page; its callers on several screens hand it no pool.
    "src/newproject/TemplateRegistry.cpp",
    # Reads and groups the event files of the process-wide telemetry module
    # (runOnPool), which outlives the page and touches none of its services.
    "src/telemetry/TelemetryUpload.cpp",
}
# QtConcurrent's ways of starting work, and a using-directive that would hide
# them; none is allowed in the program's libraries.
CONCURRENT = re.compile(r"\bQtConcurrent\s*::\s*(\w+)|\busing\s+namespace\s+QtConcurrent\b")
# Other names for QtConcurrent, under which its calls would pass unseen.
CONCURRENT_ALIAS = re.compile(r"\bnamespace\s+(\w+)\s*=\s*(?:::\s*)?QtConcurrent\b")
# The one source that hands tasks to a pool it was given: the pool's gate.
POOL_GATE = {"src/core/Futures.cpp"}
# A pool a source was handed: a name declared as a pointer or reference to
# QThreadPool (in the source or its own header), and what the page's pools
# are read through.
HANDED_POOL = re.compile(r"\bQThreadPool\s*(?:\*|&)\s*(?:const\s+)?(\w+)\s*(=\s*QThreadPool\s*::\s*globalInstance)?")
POOL_ACCESSORS = ("work", "stage", "thumbnails", "workers", "pool")
POOL_START = re.compile(r"(\b\w+\s*(?:\(\s*\))?)\s*(->|\.)\s*(start|tryStart|startOnReservedThread)\s*\(")


def fail(message):
    print(f"check-layers: {message}", file=sys.stderr)
    sys.exit(2)


def top_list(source_root, variable):
    """The words of set(<variable> ...) in the top CMakeLists.txt, in order."""
    path = os.path.join(source_root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        # Comments first: theirs may hold parentheses.
        text = re.sub(r"#[^\n]*", "", f.read())
    match = re.search(r"set\(\s*" + variable + r"\b(.*?)\)", text, re.S)
    if not match:
        fail(f"{path}: no set({variable} ...) to read")
    return match.group(1).split()


def layer_folders(source_root):
    """The folders of VELLUMO_SOURCE_DIRS in the top CMakeLists.txt, in order."""
    return top_list(source_root, "VELLUMO_SOURCE_DIRS")


def screen_libraries(source_root):
    """The libraries VELLUMO_SCREENS names in the top CMakeLists.txt."""
    return set(top_list(source_root, "VELLUMO_SCREENS"))


def read_codemodel(build_dir):
    api = os.path.join(build_dir, ".cmake", "api", "v1")
    query = os.path.join(api, "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    if not os.path.exists(query):
        open(query, "w").close()
    # Re-running CMake for the drawing also writes the file API's reply.
    links = cmake_links(build_dir, "check-layers")
    source_root, targets = read_reply(build_dir)
    return source_root, targets, links


def read_reply(build_dir):
    """The source folder and the targets (id -> the file API's target object)
    of the newest codemodel reply in a build folder."""
    reply = os.path.join(build_dir, ".cmake", "api", "v1", "reply")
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
    return codemodel["paths"]["source"], targets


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
    with open(graph, encoding="utf-8") as f:
        return read_links(f.read())


def read_links(text):
    """The links each target declares, from CMake's graphviz drawing:
    name -> {linked name: "public" | "interface" | "private"}."""
    labels = {}
    links = defaultdict(dict)
    node = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
    edge = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"(?:\s*\[([^\]]*)\])?')
    lines = text.splitlines()
    for line in lines:
        match = node.match(line)
        if match:
            labels[match.group(1)] = match.group(2)
    # CMake draws a private link dotted and an interface-only link dashed.
    styles = {"dotted": "private", "dashed": "interface"}
    for line in lines:
        match = edge.match(line)
        if match and match.group(1) in labels and match.group(2) in labels:
            style = re.search(r"style\s*=\s*(\w+)", match.group(3) or "")
            visibility = styles.get(style.group(1), "public") if style else "public"
            links[labels[match.group(1)]][labels[match.group(2)]] = visibility
    return links


def backtrace_line(target, folder, node):
    """The line of `folder`/CMakeLists.txt on the backtrace that starts at `node`."""
    graph = target.get("backtraceGraph", {})
    files = graph.get("files", [])
    nodes = graph.get("nodes", [])
    wanted = "CMakeLists.txt" if folder == "." else f"{folder}/CMakeLists.txt"
    while node is not None:
        entry = nodes[node]
        if files[entry["file"]] == wanted and "line" in entry:
            return entry["line"]
        node = entry.get("parent")
    return 0


def declaration_line(target, folder):
    """The line of `folder`/CMakeLists.txt where the target is declared."""
    return backtrace_line(target, folder, target.get("backtrace"))


def find_faults(source_root, raw_targets, declared_links, check_tests=False):
    """Every finding, as `file:line: kind ...` lines, for the targets of a
    file API reply (id -> target object) and the links CMake drew for them."""
    source_root = os.path.realpath(source_root)
    folders = layer_folders(source_root)
    screens = screen_libraries(source_root)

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
        links = declared_links.get(t["name"], {})
        targets[tid] = {
            "name": t["name"],
            "folder": folder,
            "line": line,
            "layer": layer,
            "widgets": WIDGETS in links,
            "screen": t["name"] in screens,
            "raw": t,
        }
    names = {tid: info["name"] for tid, info in targets.items()}
    by_name = {info["name"]: tid for tid, info in targets.items()}
    for tid, info in targets.items():
        declared = declared_links.get(info["name"], {})
        info["links"] = sorted((by_name[n] for n in declared if n in by_name), key=lambda t: names[t])
        info["visibility"] = {by_name[n]: v for n, v in declared.items() if n in by_name}

    # What a target's consumers compile with: its public and interface links,
    # and theirs in turn.
    usage = {}

    def usage_of(tid):
        if tid not in usage:
            usage[tid] = set()
            seen = set()
            stack = [t for t, v in targets[tid]["visibility"].items() if v != "private"]
            while stack:
                other = stack.pop()
                if other not in seen:
                    seen.add(other)
                    stack.extend(t for t, v in targets[other]["visibility"].items() if v != "private")
            usage[tid] = seen
        return usage[tid]

    # The libraries whose headers a target's own sources see: what it links
    # (publicly or privately), and what those pass on.
    for tid, info in targets.items():
        seen = {tid}
        for other, visibility in info["visibility"].items():
            if visibility != "interface":
                seen.add(other)
                seen |= usage_of(other)
        info["reach"] = seen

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
        if len(tids) != 1 or not os.path.isdir(folder):
            continue
        (tid,) = tids
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if name.endswith(HEADER_EXTENSIONS) and path not in owners:
                owners[path] = {tid}
                files_of[tid].add(path)

    findings = []
    headers_root = os.path.join(source_root, "src")
    tests_root = os.path.join(source_root, "tests")

    def spelled(header):
        """How an include names `header` through the include path."""
        for root in (headers_root, tests_root):
            if header.startswith(root + os.sep):
                return os.path.relpath(header, root)
        return None

    # include and relative: a header of a library the target does not see,
    # or a header named by its place relative to the including file.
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
        is_library = info["layer"] is not None and info["raw"]["type"] in LIBRARY_TYPES
        for path in sorted(files_of[tid]):
            if not path.endswith(SCANNED_EXTENSIONS) or not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, text in enumerate(lines, 1):
                match = INCLUDE_LINE.match(text)
                if not match:
                    continue
                quote, name = match.groups()
                beside = os.path.realpath(os.path.join(os.path.dirname(path), name))
                through_path = None
                for root in include_dirs:
                    candidate = os.path.realpath(os.path.join(root, name))
                    if os.path.isfile(candidate):
                        through_path = candidate
                        break
                # Each library's include folder holds only its own headers,
                # so a header of an unlinked library is not on the target's
                # include path at all: look for it under src/ as well, to
                # name the library the target should link.
                header = None
                if quote == '"' and os.path.isfile(beside):
                    header = beside
                elif through_path:
                    header = through_path
                elif os.path.isfile(os.path.join(headers_root, name)):
                    header = os.path.realpath(os.path.join(headers_root, name))
                homes = owners.get(header) if header else None
                home = " / ".join(sorted(names[h] for h in homes)) if homes else None

                climbs = any(part in (".", "..") for part in name.split("/"))
                only_beside = (is_library and quote == '"' and header == beside and through_path != beside)
                if climbs or only_beside:
                    better = spelled(header) if header else None
                    advice = f'name it from src/ as "{better}"' if better else "name it through the include path"
                    if home and not (homes & info["reach"]):
                        advice += f" and link {home}"
                    how = "climbs out of the including file's folder" if climbs else \
                        "is found only beside the including file"
                    findings.append(f"{relative(path)}:{number}: relative include {name}: the path {how}, "
                                    f"round the include path; {advice}")
                    continue
                if not homes or homes & info["reach"]:
                    continue
                findings.append(
                    f"{relative(path)}:{number}: include {name}: the header belongs to {home}, "
                    f"which {info['name']} does not link (directly, or publicly through what it links): "
                    f"link {home}")

    # link: what a library may not link. Every path that climbs has an upward
    # link on it, so the direct links are the ones to show.
    screen_positions = [targets[by_name[s]]["layer"][1] for s in screens
                        if s in by_name and targets[by_name[s]]["layer"]]
    top_from = max(screen_positions) + 1 if screen_positions else 0

    def part_of(info):
        parts = info["folder"].split("/")
        return parts[1] if len(parts) > 1 and parts[0] == "src" else info["folder"]

    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        layer = info["layer"]
        if layer is None:
            continue
        cmake_file = "CMakeLists.txt" if info["folder"] == "." else f"{info['folder']}/CMakeLists.txt"
        lines = {}
        for dependency in info["raw"].get("dependencies", []):
            lines[dependency["id"]] = backtrace_line(info["raw"], info["folder"], dependency.get("backtrace"))
        for down in info["links"]:
            other = targets[down]
            reasons = []
            if other["layer"] is None or other["layer"] > layer:
                if other["layer"] is None:
                    why = f"{other['folder']} is not a library folder of VELLUMO_SOURCE_DIRS"
                elif other["folder"] == info["folder"]:
                    why = f"{other['name']} is declared after it in {cmake_file}"
                else:
                    why = f"{other['folder']} comes after {info['folder']} in VELLUMO_SOURCE_DIRS"
                reasons.append(f"links upward, {why}")
            if other["layer"] is not None:
                if other["widgets"] and not info["widgets"]:
                    reasons.append(
                        f"{info['name']} is no widget library and {other['name']} is one (WIDGETS): a "
                        f"library without widgets links none; drop the link, and move what it needs of "
                        f"{other['name']} below the widgets")
                if other["screen"] and info["screen"] and part_of(info) != part_of(other):
                    reasons.append(
                        f"a screen of {part_of(info)} links a screen of {part_of(other)}: drop the link and "
                        f"have the page root hand {info['name']} a callback, or an interface of "
                        f"{LAUNCHERS} that {part_of(other)} implements")
                elif other["screen"] and not info["screen"] and layer[1] < top_from and not reasons:
                    reasons.append(
                        f"{info['name']} is no screen and sits below the application top: only a screen of "
                        f"{part_of(other)} or the top (the shell, the page root) links {other['name']}")
            if reasons:
                line = lines.get(down) or info["line"]
                findings.append(f"{cmake_file}:{line}: link {info['name']} -> {other['name']}: "
                                + "; ".join(reasons))

    # pool: work started through QtConcurrent, or Qt's global pool named, by
    # a library of the program.
    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        if info["raw"]["type"] not in LIBRARY_TYPES:
            continue
        for path in sorted(files_of[tid]):
            name = relative(path)
            if not name.startswith("src/") or not path.endswith(SCANNED_EXTENSIONS) or not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = code_lines(f.read())
            # Pools the source was handed, by name: False for one handed
            # down, True for Qt's global pool (the rule above covers it).
            handed_pools = {}
            own_header = os.path.splitext(path)[0] + ".h"
            declared_in = list(lines)
            if own_header != path and os.path.isfile(own_header):
                with open(own_header, encoding="utf-8", errors="replace") as f:
                    declared_in += code_lines(f.read())
            for text in declared_in:
                for match in HANDED_POOL.finditer(text):
                    handed_pools[match.group(1)] = handed_pools.get(match.group(1), False) or bool(match.group(2))
            for number, text in enumerate(lines, 1):
                for match in CONCURRENT.finditer(text):
                    what = f"QtConcurrent::{match.group(1)}()" if match.group(1) else "using namespace QtConcurrent"
                    findings.append(f"{name}:{number}: pool {what}: start the work with runOnPool or mapOnPool "
                                    f"(core/Futures.h) on a pool the page owns and hands down (core/WorkerPools.h), "
                                    f"so that work the pool drops ends cancelled")
                for match in CONCURRENT_ALIAS.finditer(text):
                    findings.append(f"{name}:{number}: pool namespace {match.group(1)} = QtConcurrent: "
                                    f"QtConcurrent under another name is "
                                    f"QtConcurrent still; start the work with runOnPool or mapOnPool "
                                    f"(core/Futures.h)")
                if name not in POOL_GATE:
                    for match in POOL_START.finditer(text):
                        receiver = re.sub(r"\s+", "", match.group(1))
                        if receiver.endswith("()"):
                            handed = receiver[:-2] in POOL_ACCESSORS
                        else:
                            handed = handed_pools.get(receiver) is False
                        if handed:
                            findings.append(
                                f"{name}:{number}: pool {receiver}{match.group(2)}{match.group(3)}(): a task handed straight "
                                f"to a pool the page owns goes round its gate and can run after the drain, "
                                f"while services are destroyed; start it with runOnPool or mapOnPool "
                                f"(core/Futures.h)")
                if GLOBAL_POOL in text and name not in GLOBAL_POOL_ALLOWED:
                    findings.append(f"{name}:{number}: pool {GLOBAL_POOL}(): run the work on a pool the page "
                                    f"owns and hands down (core/WorkerPools.h)")

    # name: a helper private to a source of a library named as a public
    # function of a header that library sees.
    declared = {}

    def declarations(path):
        if path not in declared:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    declared[path] = function_names(f.read())
            except OSError:
                declared[path] = []
        return declared[path]

    headers_of = defaultdict(list)
    for header, homes in owners.items():
        for home in homes:
            headers_of[home].append(header)
    for tid, info in sorted(targets.items(), key=lambda item: item[1]["name"]):
        if info["layer"] is None or info["raw"]["type"] not in LIBRARY_TYPES:
            continue
        public = {}
        for other in sorted(info["reach"], key=lambda t: names[t]):
            for header in sorted(headers_of.get(other, [])):
                for function, _, private in declarations(header):
                    if not private:
                        public.setdefault(function, (names[other], header))
        for path in sorted(files_of[tid]):
            if path.endswith(HEADER_EXTENSIONS) or not path.endswith(SCANNED_EXTENSIONS):
                continue
            for function, number, private in declarations(path):
                if private and function in public:
                    library, header = public[function]
                    findings.append(
                        f"{relative(path)}:{number}: name {function}(): a helper private to this source has the "
                        f"name of a public function of {library} ({relative(header)}); each library compiles as "
                        f"one combined source, where a call then clashes with the other or silently picks it: "
                        f"rename the helper")
    return findings


def code_lines(text):
    """The lines of a C++ source with comments blanked and string and
    character literals emptied, line numbers kept."""
    out = []
    i, n = 0, len(text)
    state = None  # None, "line", "block", '"', "'"
    current = []
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "\n":
            out.append("".join(current))
            current = []
            if state == "line":
                state = None
            i += 1
            continue
        if state == "line":
            i += 1
        elif state == "block":
            if c == "*" and nxt == "/":
                state = None
                i += 2
            else:
                i += 1
        elif state in ('"', "'"):
            if c == "\\":
                i += 2
            elif c == state:
                current.append(c)
                state = None
                i += 1
            else:
                i += 1
        elif c == "/" and nxt == "/":
            state = "line"
            i += 2
        elif c == "/" and nxt == "*":
            state = "block"
            i += 2
        elif c == "R" and nxt == '"' and (not current or not (current[-1].isalnum() or current[-1] == "_")):
            # A raw string: R"delimiter( ... )delimiter".
            end = text.find("(", i + 2)
            delimiter = text[i + 2:end] if end >= 0 else ""
            close = text.find(")" + delimiter + '"', end)
            if end < 0 or close < 0:
                i += 1
                continue
            current.append('""')
            out.extend([""] * text.count("\n", i, close))
            i = close + len(delimiter) + 2
        elif c in ('"', "'"):
            # A digit separator (1'000) is no character literal.
            if c == "'" and current and current[-1].isalnum():
                i += 1
                continue
            current.append(c)
            state = c
            i += 1
        else:
            current.append(c)
            i += 1
    out.append("".join(current))
    return out


NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "alignas", "decltype", "noexcept",
                 "static_assert", "requires", "throw", "catch", "operator", "defined", "new", "delete", "typeid"}
IDENTIFIER_BEFORE_PAREN = re.compile(r"([A-Za-z_]\w*)\s*$")


def function_names(text):
    """The functions a C++ source declares or defines at namespace scope, as
    (name, line, private): private when inside an anonymous namespace or
    declared static. Member functions defined outside their class (A::f) and
    names written in capitals (macros) are left out."""
    lines = code_lines(text)
    # Preprocessor lines are not declarations.
    lines = ["" if line.lstrip().startswith("#") else line for line in lines]
    code = "\n".join(lines)
    found = []
    scopes = []  # "ns", "anon" or "other" for each open brace
    statement_start = 0
    depth_paren = 0
    i = 0
    n = len(code)

    def at_namespace_scope():
        return all(kind in ("ns", "anon") for kind in scopes)

    def consider(start, end):
        statement = code[start:end]
        flat = " ".join(statement.split())
        if not flat or re.match(r"(using|typedef|namespace|friend|extern\s*\"|class|struct|union|enum|template\s*<[^>]*>\s*(class|struct|union))\b", flat):
            return
        # Up to the first parenthesis outside any initializer.
        level = 0
        for k, ch in enumerate(statement):
            if ch == "<":
                level += 1
            elif ch == ">" and level:
                level -= 1
            elif ch == "=" and level == 0:
                return
            elif ch == "(":
                head = statement[:k]
                match = IDENTIFIER_BEFORE_PAREN.search(head)
                if not match:
                    return
                name = match.group(1)
                before = head[:match.start()].rstrip()
                if name in NOT_FUNCTIONS or name.isupper() or before.endswith(("::", ".", "->", "~")):
                    return
                if not before or before.endswith((",", "(")):
                    return  # a macro call, or no return type
                private = "anon" in scopes or re.search(r"\bstatic\b", before) is not None
                line = code.count("\n", 0, start + match.start()) + 1
                found.append((name, line, private))
                return

    while i < n:
        c = code[i]
        if c == "(":
            depth_paren += 1
        elif c == ")":
            depth_paren = max(0, depth_paren - 1)
        elif depth_paren == 0 and c in ";{}":
            if at_namespace_scope():
                if c == "{":
                    head = " ".join(code[statement_start:i].split())
                    if re.fullmatch(r"(inline\s+)?namespace", head):
                        kind = "anon"
                    elif re.fullmatch(r"(inline\s+)?namespace\s+[\w:]+", head) or re.fullmatch(r'extern\s*""', head):
                        kind = "ns"
                    else:
                        kind = "other"
                        consider(statement_start, i)
                    scopes.append(kind)
                elif c == ";":
                    consider(statement_start, i)
                else:
                    if scopes:
                        scopes.pop()
            else:
                if c == "{":
                    scopes.append("other")
                elif c == "}" and scopes:
                    scopes.pop()
            statement_start = i + 1
        i += 1
    return found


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
    findings = find_faults(source_root, raw_targets, declared_links, check_tests)
    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} layering violation(s)", file=sys.stderr)
        return 1
    print("check-layers: every include is linked and every link goes down the layers, "
          "between the kinds and screens allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
