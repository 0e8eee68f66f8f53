#!/usr/bin/env python3
"""The layering rules refuse planted faults.

    python3 LayerRulesTest.py --cmake <cmake> --generator <generator> [--make <program>]

The layering check (tools/check-layers.py) runs on a small project given as a
file API reply and a link graph, with one fault planted at a time; the
configure step (cmake/Vellumo.cmake) runs on a tiny project whose Qt is a set
of empty targets, with the same faults planted in its CMakeLists.txt files.
"""

import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OPTIONS = {"--cmake": "cmake", "--generator": "Ninja", "--make": ""}

_spec = importlib.util.spec_from_file_location("check_layers", os.path.join(SOURCE_ROOT, "tools", "check-layers.py"))
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)

# The small project: folder -> [(library, kind, links)], lowest layer first.
# The screens are projects_ui, home and the editor's two libraries.
LAYERS = {
    "src/core": [("vellumo_core", "plain", [])],
    "src/kit": [("vellumo_kit", "WIDGETS", ["vellumo_core"])],
    "src/render": [("vellumo_render", "GUI", ["vellumo_core"])],
    "src/library": [("vellumo_library_core", "GUI", ["vellumo_core"])],
    "src/editor/launchers": [("vellumo_editor_launchers", "GUI", ["vellumo_core"])],
    "src/controls": [("vellumo_controls", "WIDGETS", ["vellumo_kit"])],
    "src/projects/ui": [("vellumo_projects_ui", "WIDGETS", ["vellumo_kit"])],
    "src/editor/panels": [("vellumo_editor_panels", "WIDGETS", ["vellumo_kit", "vellumo_editor_launchers"])],
    "src/editor/page": [("vellumo_editor_page", "WIDGETS", ["vellumo_editor_panels"])],
    "src/home": [("vellumo_home", "WIDGETS", ["vellumo_controls", "vellumo_editor_launchers"])],
    "src/application/root": [("vellumo_app_root", "WIDGETS", ["vellumo_home", "vellumo_projects_ui",
                                                             "vellumo_editor_page"])],
}
SCREENS = ["vellumo_projects_ui", "vellumo_editor_panels", "vellumo_editor_page", "vellumo_home"]
QT = {"plain": "Qt6::Core", "GUI": "Qt6::Gui", "WIDGETS": "Qt6::Widgets"}


def source_name(library):
    return "".join(part.capitalize() for part in library[len("vellumo_"):].split("_"))


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def write_project(root, top_lines="", languages="CXX"):
    """The small project's sources and CMakeLists.txt files under `root`."""
    write(root, "CMakeLists.txt", textwrap.dedent(f"""\
        cmake_minimum_required(VERSION 3.25)
        project(Tiny LANGUAGES {languages})
        # Qt and JSON as empty targets: nothing here is compiled.
        foreach(name Qt6::Core Qt6::Gui Qt6::Widgets nlohmann_json::nlohmann_json)
          add_library(${{name}} INTERFACE IMPORTED)
        endforeach()
        include("{SOURCE_ROOT}/cmake/Vellumo.cmake")
        set(VELLUMO_SOURCE_DIRS
          {" ".join(LAYERS)}
        )
        set(VELLUMO_SCREENS {" ".join(SCREENS)})
        foreach(dir IN LISTS VELLUMO_SOURCE_DIRS)
          add_subdirectory(${{dir}})
        endforeach()
        """) + top_lines)
    write(root, "cmake/empty.cpp", "")
    for folder, libraries in LAYERS.items():
        text = ""
        for name, kind, links in libraries:
            base = source_name(name)
            write(root, f"{folder}/{base}.h", "#pragma once\n")
            write(root, f"{folder}/{base}.cpp", f'#include "{folder[4:]}/{base}.h"\n')
            keyword = "" if kind == "plain" else f" {kind}"
            text += f"vellumo_library({name}{keyword}\n  SOURCES {base}.cpp {base}.h\n  LINKS {' '.join(links)})\n"
        write(root, f"{folder}/CMakeLists.txt", text)


def fake_reply(root, extra_links=(), programs=()):
    """The targets (as the file API gives them) and the links (as CMake draws
    them) of the small project under `root`, with `extra_links` added: each
    (library, link, line of the plain target_link_libraries() in its folder)."""
    targets = {}
    links = {}

    def add(name, folder, kind, declared, sources, target_type="STATIC_LIBRARY", extra=()):
        nodes = [{"file": 0, "line": 1}]
        dependencies = []
        for link, line in extra:
            nodes.append({"file": 0, "line": line})
            dependencies.append({"id": f"{link}::@id", "backtrace": len(nodes) - 1})
        targets[f"{name}::@id"] = {
            "name": name,
            "type": target_type,
            "paths": {"source": folder, "build": folder},
            "sources": [{"path": f"{folder}/{s}"} for s in sources],
            "compileGroups": [],
            "backtrace": 0,
            "backtraceGraph": {"files": [f"{folder}/CMakeLists.txt"], "nodes": nodes, "commands": []},
            "dependencies": dependencies,
        }
        links[name] = dict(declared)
        if kind:
            links[name][QT[kind]] = "public"

    for folder, libraries in LAYERS.items():
        for name, kind, declared in libraries:
            base = source_name(name)
            extra = [(link, line) for library, link, line in extra_links if library == name]
            add(name, folder, kind, {link: "public" for link in declared + [l for l, _ in extra]},
                [f"{base}.cpp", f"{base}.h"], extra=extra)
    for name, folder, declared, sources in programs:
        add(name, folder, None, declared, sources, target_type="EXECUTABLE")
    return targets, links


class CheckFindsPlantedFaults(unittest.TestCase):
    """tools/check-layers.py on a fake file API reply."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name
        write_project(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def findings(self, extra_links=(), programs=(), check_tests=True):
        targets, links = fake_reply(self.root, extra_links, programs)
        return check_layers.find_faults(self.root, targets, links, check_tests)

    def test_the_project_as_it_stands_passes(self):
        self.assertEqual(self.findings(), [])

    def test_a_link_is_refused_for_its_kind_or_its_screen(self):
        # (library, link, what the finding says; None where the link is allowed)
        cases = [
            ("vellumo_library_core", "vellumo_kit", "vellumo_library_core is no widget library and vellumo_kit is one"),
            ("vellumo_library_core", "vellumo_editor_panels",
             "vellumo_library_core is no widget library and vellumo_editor_panels is one"),
            ("vellumo_render", "vellumo_controls", "is no widget library"),
            ("vellumo_home", "vellumo_projects_ui", "a screen of home links a screen of projects"),
            ("vellumo_projects_ui", "vellumo_editor_page", "a screen of projects links a screen of editor"),
            ("vellumo_editor_page", "vellumo_home", "a screen of editor links a screen of home"),
            ("vellumo_editor_page", "vellumo_editor_launchers", None),
            ("vellumo_projects_ui", "vellumo_editor_launchers", None),
            ("vellumo_editor_page", "vellumo_controls", None),
            ("vellumo_app_root", "vellumo_editor_panels", None),
        ]
        for library, link, expected in cases:
            with self.subTest(f"{library} -> {link}"):
                folder = next(f for f, libs in LAYERS.items() if any(n == library for n, _, _ in libs))
                found = self.findings(extra_links=[(library, link, 9)])
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    # Named at the line of the link, with what to do.
                    self.assertTrue(found[0].startswith(f"{folder}/CMakeLists.txt:9: link {library} -> {link}: "),
                                    found[0])
                    self.assertIn(expected, found[0])
                    self.assertRegex(found[0], "drop the link|only a screen")

    def test_an_upward_link_is_named_with_its_kind(self):
        found = self.findings(extra_links=[("vellumo_library_core", "vellumo_editor_panels", 9)])
        self.assertIn("links upward, src/editor/panels comes after src/library", found[0])

    def test_a_relative_include_is_refused(self):
        # (file, include line, what the finding says; None where it is allowed)
        cases = [
            ("src/library/LibraryCore.cpp", '#include "../render/Render.h"', "climbs out of the including file's folder"),
            ("src/library/LibraryCore.cpp", '#include "./LibraryCore.h"', "climbs out"),
            ("src/library/LibraryCore.cpp", '#include <../kit/Kit.h>', "climbs out"),
            ("src/editor/page/EditorPage.cpp", '#include "../panels/EditorPanels.h"', "climbs out"),
            ("src/library/LibraryCore.cpp", '#include "LibraryCore.h"', "is found only beside the including file"),
            ("src/library/LibraryCore.cpp", '#include "library/LibraryCore.h"', None),
            ("tests/library/LibraryTest.cpp", '#include "../home/HomeFixture.h"', "climbs out"),
            ("tests/library/LibraryTest.cpp", '#include "LibraryFixture.h"', None),
        ]
        write(self.root, "tests/library/LibraryFixture.h", "#pragma once\n")
        write(self.root, "tests/home/HomeFixture.h", "#pragma once\n")
        for path, line, expected in cases:
            with self.subTest(f"{path}: {line}"):
                original = os.path.join(self.root, path)
                before = ""
                if os.path.exists(original):
                    with open(original, encoding="utf-8") as f:
                        before = f.read()
                write(self.root, path, before + line + "\n")
                try:
                    programs = [("vellumo_tests_library", "tests/library", {"vellumo_library_core": "private"},
                                 ["LibraryTest.cpp", "LibraryFixture.h"])]
                    found = self.findings(programs=programs)
                finally:
                    write(self.root, path, before)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    number = len(before.splitlines()) + 1
                    self.assertTrue(found[0].startswith(f"{path}:{number}: relative include "), found[0])
                    self.assertIn(expected, found[0])
        # The climbing include of another library's header also names the link.
        write(self.root, "src/library/LibraryCore.cpp", '#include "../render/Render.h"\n')
        self.assertIn('name it from src/ as "render/Render.h" and link vellumo_render', self.findings()[0])

    def test_a_test_program_sees_no_header_through_a_private_link(self):
        write(self.root, "tests/home/HomeTest.cpp", '#include "render/Render.h"\n')
        support = ("vellumo_test_support", "tests/support", {"vellumo_render": "private"}, [])
        through_support = ("vellumo_tests_home", "tests/home", {"vellumo_test_support": "private"}, ["HomeTest.cpp"])
        found = self.findings(programs=[support, through_support])
        self.assertEqual(found, ["tests/home/HomeTest.cpp:1: include render/Render.h: the header belongs to "
                                 "vellumo_render, which vellumo_tests_home does not link (directly, or publicly "
                                 "through what it links): link vellumo_render"])
        # Public links pass their headers on, and --all alone reads the tests.
        support = ("vellumo_test_support", "tests/support", {"vellumo_render": "public"}, [])
        self.assertEqual(self.findings(programs=[support, through_support]), [])
        support = ("vellumo_test_support", "tests/support", {"vellumo_render": "private"}, [])
        self.assertEqual(self.findings(programs=[support, through_support], check_tests=False), [])

    def plant(self, path, text):
        """Appends `text` to a source of the small project for one test."""
        full = os.path.join(self.root, path)
        with open(full, encoding="utf-8") as f:
            before = f.read()
        write(self.root, path, before + text)
        self.addCleanup(write, self.root, path, before)
        return len(before.splitlines()) + 1

    def test_work_started_through_qt_concurrent_or_on_qt_pool_is_refused(self):
        # (code planted in a library's source, what the finding says; None where it is allowed)
        cases = [
            ("auto f = QtConcurrent::run([] { return 1; });", "pool QtConcurrent::run(): start the work with runOnPool"),
            ("auto f = QtConcurrent::run(pool, [] { return 1; });", "pool QtConcurrent::run(): start the work with runOnPool"),
            ("auto f = QtConcurrent :: mapped(list, scale);", "pool QtConcurrent::mapped()"),
            ("using namespace QtConcurrent;", "pool using namespace QtConcurrent"),
            ("QThreadPool::globalInstance()->start(task);", "pool QThreadPool::globalInstance(): run the work on a pool"),
            # QtConcurrent under another name.
            ("namespace QC = QtConcurrent; auto f = QC::run(pool, [] { return 1; });",
             "pool namespace QC = QtConcurrent: QtConcurrent under another name"),
            ("namespace QC = ::QtConcurrent;", "pool namespace QC = QtConcurrent"),
            ("using QtConcurrent::run;", "pool QtConcurrent::run()"),
            # A task handed to a pool the source was given, round its gate.
            ("void go(QThreadPool* pool, QRunnable* task) { pool->start(task); }",
             "pool pool->start(): a task handed straight to a pool the page owns goes round its gate"),
            ("void go(QThreadPool& workers) { workers.tryStart([] {}); }", "pool workers.tryStart()"),
            ("void go(const WorkerPools& pools) { pools.stage()->start([] {}); }", "pool stage()->start()"),
            ("void go(Context& c) { c.workers()->startOnReservedThread([] {}); }",
             "pool workers()->startOnReservedThread()"),
            # A part's own pool is its own to start; timers start as they like.
            ("QThreadPool own; void go() { own.start([] {}); }", None),
            ("std::unique_ptr<QThreadPool> mine; void go() { mine->start([] {}); }", None),
            ("void go(QTimer* timer) { timer->start(); }", None),
            ("auto f = runOnPool(pool, [] { return 1; });", None),
            ("// QtConcurrent::run wraps what it throws", None),
            ("/* QThreadPool::globalInstance() */ int x = 0;", None),
            ('const char* text = "QtConcurrent::run";', None),
            ("#include <QtConcurrent/QtConcurrentRun>", None),
        ]
        for code, expected in cases:
            with self.subTest(code):
                number = self.plant("src/library/LibraryCore.cpp", code + "\n")
                try:
                    found = self.findings()
                finally:
                    self.doCleanups()
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(f"src/library/LibraryCore.cpp:{number}: "), found[0])
                    self.assertIn(expected, found[0])
        # A test program may use them.
        write(self.root, "tests/library/LibraryTest.cpp", "auto f = QtConcurrent::run([] { return 1; });\n")
        programs = [("vellumo_tests_library", "tests/library", {"vellumo_library_core": "private"}, ["LibraryTest.cpp"])]
        self.assertEqual(self.findings(programs=programs), [])

    def test_a_private_helper_named_as_a_public_function_it_sees_is_refused(self):
        write(self.root, "src/core/Core.h", "#pragma once\nnamespace vellumo {\nstd::string newUuid();\nvoid helper();\n}\n")
        write(self.root, "src/kit/Kit.h", "#pragma once\nnamespace vellumo {\nQString kitOnly(int size);\n}\n")
        # (code planted in vellumo_library_core's source, the name found; None where it is allowed)
        cases = [
            ("namespace vellumo {\nnamespace {\nQString newUuid()\n{\n    return {};\n}\n}\n}", "newUuid", 3),
            ("namespace vellumo {\nstatic QString newUuid() { return {}; }\n}", "newUuid", 2),
            ("namespace {\ntemplate <typename T>\nQByteArray newUuid(const T& value);\n}", "newUuid", 3),
            # vellumo_library_core does not link vellumo_kit: the names never meet.
            ("namespace {\nQString kitOnly(int size) { return {}; }\n}", None, 0),
            # Not private helpers: a public function, a member, a call, a variable.
            ("namespace vellumo {\nstd::string newUuid() { return {}; }\n}", None, 0),
            ("QString Maker::newUuid() { return {}; }", None, 0),
            ("namespace {\nconst std::string id = newUuid();\nstruct Maker { QString newUuid(); };\n}", None, 0),
            ("namespace {\nvoid run()\n{\n    static int helper(0);\n    helper();\n}\n}", None, 0),
        ]
        for code, expected, line in cases:
            with self.subTest(code):
                number = self.plant("src/library/LibraryCore.cpp", code + "\n")
                try:
                    found = self.findings()
                finally:
                    self.doCleanups()
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(
                        f"src/library/LibraryCore.cpp:{number + line - 1}: name {expected}(): "), found[0])
                    self.assertIn("public function of vellumo_core (src/core/Core.h)", found[0])
                    self.assertIn("rename the helper", found[0])

    def test_the_links_are_read_with_their_visibility(self):
        drawing = textwrap.dedent("""\
            digraph "GG" {
                "node0" [ label = "vellumo_tests_home", shape = egg ];
                "node1" [ label = "vellumo_test_support", shape = octagon ];
                "node0" -> "node1" [ style = dotted ] // vellumo_tests_home -> vellumo_test_support
                "node2" [ label = "vellumo_render", shape = octagon ];
                "node1" -> "node2" [ style = dotted ] // vellumo_test_support -> vellumo_render
                "node3" [ label = "vellumo_core", shape = octagon ];
                "node2" -> "node3"  // vellumo_render -> vellumo_core
                "node2" -> "node1" [ style = dashed ] // vellumo_render -> vellumo_test_support
            }
            """)
        links = check_layers.read_links(drawing)
        self.assertEqual(links["vellumo_tests_home"], {"vellumo_test_support": "private"})
        self.assertEqual(links["vellumo_render"], {"vellumo_core": "public", "vellumo_test_support": "interface"})


class ConfigureRefusesPlantedLinks(unittest.TestCase):
    """cmake/Vellumo.cmake's checks on a tiny project."""

    def configure(self, top_lines="", folder_lines=None, languages="NONE"):
        # Without a language the configure step is quick, and a refused link
        # stops it before the step that needs one (generating).
        with tempfile.TemporaryDirectory() as root:
            write_project(root, top_lines, languages)
            for folder, line in (folder_lines or {}).items():
                with open(os.path.join(root, folder, "CMakeLists.txt"), "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            command = [OPTIONS["--cmake"], "-S", root, "-B", os.path.join(root, "build"), "-G", OPTIONS["--generator"]]
            if OPTIONS["--make"]:
                command.append(f"-DCMAKE_MAKE_PROGRAM={OPTIONS['--make']}")
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # CMake wraps its messages: compare them on one line.
        return result.returncode, re.sub(r"\s+", " ", result.stdout)

    def test_the_project_as_it_stands_configures(self):
        code, output = self.configure(languages="CXX")
        self.assertEqual(code, 0, output)

    def test_a_link_declared_with_the_library_is_refused_at_once(self):
        code, output = self.configure(folder_lines={
            "src/library": "vellumo_library(vellumo_library_extra GUI SOURCES LibraryCore.cpp LINKS vellumo_kit)"})
        self.assertNotEqual(code, 0)
        self.assertIn("src/library/CMakeLists.txt: vellumo_library_extra (GUI) links vellumo_kit, a WIDGETS "
                      "library: a library without widgets links none.", output)

    def test_plain_links_are_refused_once_the_project_is_read(self):
        code, output = self.configure(folder_lines={
            "src/library": "target_link_libraries(vellumo_library_core PUBLIC vellumo_editor_panels)",
            "src/render": "target_link_libraries(vellumo_render PRIVATE Qt6::Widgets)",
            "src/home": "target_link_libraries(vellumo_home PUBLIC vellumo_projects_ui vellumo_editor_launchers)",
            "src/editor/page": "target_link_libraries(vellumo_editor_page PUBLIC vellumo_editor_launchers)",
        })
        self.assertNotEqual(code, 0)
        self.assertIn("src/library/CMakeLists.txt: vellumo_library_core (GUI) links vellumo_editor_panels, a "
                      "WIDGETS library", output)
        self.assertIn("src/render/CMakeLists.txt: vellumo_render links Qt6::Widgets but is declared GUI", output)
        self.assertIn("src/home/CMakeLists.txt: vellumo_home, a screen of home, links vellumo_projects_ui, a "
                      "screen of projects: a screen links no other part's screens.", output)
        self.assertNotIn("vellumo_editor_launchers,", output)
        self.assertNotIn("vellumo_editor_page,", output)

    def test_a_plain_link_up_the_layers_is_refused(self):
        # Links that break neither the kind nor the screen rule, only the order.
        code, output = self.configure(folder_lines={
            "src/render": "target_link_libraries(vellumo_render PUBLIC vellumo_library_core)",
            "src/core": "target_link_libraries(vellumo_core PRIVATE vellumo_kit)",
            "src/home": "target_link_libraries(vellumo_home PRIVATE vellumo_controls)",
        })
        self.assertNotEqual(code, 0)
        self.assertIn("src/render/CMakeLists.txt: vellumo_render links vellumo_library_core, which is declared "
                      "after it: a link may only go down the layers", output)
        self.assertIn("src/core/CMakeLists.txt: vellumo_core links vellumo_kit, which is declared after it", output)
        self.assertNotIn("vellumo_home links", output)

    def test_a_screen_list_naming_no_widget_library_is_refused(self):
        code, output = self.configure(top_lines="list(APPEND VELLUMO_SCREENS vellumo_render vellumo_missing)\n")
        self.assertNotEqual(code, 0)
        self.assertIn("VELLUMO_SCREENS names vellumo_render, which is not a WIDGETS library", output)
        self.assertIn("VELLUMO_SCREENS names vellumo_missing, which no vellumo_library() declares", output)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    while arguments and arguments[0] in OPTIONS:
        OPTIONS[arguments[0]] = arguments[1]
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments)
