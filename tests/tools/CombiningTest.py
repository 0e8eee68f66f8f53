#!/usr/bin/env python3
"""How sources are combined into compiles, and who chooses.

    python3 CombiningTest.py --cmake <cmake> --generator <generator> [--make <program>]

cmake/Vellumo.cmake compiles a library's and a test program's sources in the
batches its options say, on a tiny project whose Qt is a set of empty
targets, and follows a change of the options in an existing build folder.
tools/dev.sh configures a build folder for a work tree in small batches, for
CI (VELLUMO_COMBINE=whole) each library as one source, and configures an
existing folder again when the choice changed; it runs here over a stand-in
cmake that records what it is asked.
"""

import os
import re
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OPTIONS = {"--cmake": "cmake", "--generator": "Ninja", "--make": ""}
SOURCES = 6


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class ConfigureCombines(unittest.TestCase):
    """cmake/Vellumo.cmake's batches on a tiny project of one library and one test program."""

    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        root = self.root.name
        write(root, "CMakeLists.txt", textwrap.dedent(f"""\
            cmake_minimum_required(VERSION 3.25)
            project(Tiny LANGUAGES CXX)
            # Qt and JSON as empty targets: nothing here is compiled.
            foreach(name Qt6::Core Qt6::Gui Qt6::Widgets nlohmann_json::nlohmann_json)
              add_library(${{name}} INTERFACE IMPORTED)
            endforeach()
            include("{SOURCE_ROOT}/cmake/Vellumo.cmake")
            add_subdirectory(src/core)
            add_executable(tiny_tests {" ".join(f"tests/Test{i}.cpp" for i in range(SOURCES))})
            vellumo_combine_test_sources(tiny_tests)
            """))
        write(root, "cmake/empty.cpp", "")
        write(root, "src/core/CMakeLists.txt",
              "vellumo_library(vellumo_core SOURCES " + " ".join(f"Part{i}.cpp" for i in range(SOURCES)) + ")\n")
        for i in range(SOURCES):
            write(root, f"src/core/Part{i}.cpp", f"int part{i}() {{ return {i}; }}\n")
            write(root, f"tests/Test{i}.cpp", f"int test{i}() {{ return {i}; }}\n")
        self.build = os.path.join(root, "build")

    def configure(self, *definitions):
        command = [OPTIONS["--cmake"], "-S", self.root.name, "-B", self.build, "-G", OPTIONS["--generator"]]
        if OPTIONS["--make"]:
            command.append(f"-DCMAKE_MAKE_PROGRAM={OPTIONS['--make']}")
        command += [f"-D{d}" for d in definitions]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)

    def compiles(self, target):
        """The sources the generated build compiles for `target`: combined
        ones as "unity", the others by name."""
        with open(os.path.join(self.build, "build.ninja"), encoding="utf-8") as f:
            ninja = f.read()
        objects = re.findall(rf"^build [^:]*CMakeFiles/{target}\.dir/(\S+?)\.o:", ninja, re.M)
        return sorted("unity" if "/Unity/" in o or o.startswith("Unity/") else os.path.basename(o)
                      for o in objects if "_autogen" not in o)

    def test_each_choice_compiles_the_batches_it_names(self):
        separate = sorted(f"Part{i}.cpp" for i in range(SOURCES))
        cases = [
            # (what is set, the library's compiles, the test program's)
            ((), ["unity", "unity"], ["unity", "unity"]),
            (("VELLUMO_UNITY_LIBRARY_BATCH=0", "VELLUMO_UNITY_TEST_BATCH=16"), ["unity"], ["unity"]),
            (("VELLUMO_UNITY_LIBRARY_BATCH=2", "VELLUMO_UNITY_TEST_BATCH=3"), ["unity"] * 3, ["unity"] * 2),
            (("VELLUMO_UNITY_LIBRARIES=OFF",), separate, ["unity"] * 2),
            (("VELLUMO_UNITY_LIBRARIES=ON", "VELLUMO_UNITY_TESTS=OFF"),
             ["unity"] * 3, sorted(f"Test{i}.cpp" for i in range(SOURCES))),
        ]
        # One build folder, configured again at each step, as a developer's is.
        for definitions, library, tests in cases:
            with self.subTest(definitions=definitions):
                self.configure(*definitions)
                self.assertEqual(self.compiles("vellumo_core"), library)
                self.assertEqual(self.compiles("tiny_tests"), tests)


# A stand-in for cmake: records its arguments, one call a line, and for a
# configure step writes the -D settings into the build folder's cache and
# the files a configured folder has.
FAKE_CMAKE = r'''#!/usr/bin/env python3
import os, sys
args = sys.argv[1:]
with open(os.environ["FAKE_CMAKE_LOG"], "a") as log:
    log.write(" ".join(args) + "\n")
if "--build" in args:
    sys.exit(0)
build = args[args.index("-B") + 1]
os.makedirs(os.path.join(build, "app"), exist_ok=True)
cache_path = os.path.join(build, "CMakeCache.txt")
cache = {}
if os.path.exists(cache_path):
    for line in open(cache_path):
        name, _, rest = line.rstrip("\n").partition(":")
        cache[name] = rest
for a in args:
    if a.startswith("-D"):
        name, _, value = a[2:].partition("=")
        cache[name] = "STRING=" + value
with open(cache_path, "w") as f:
    f.writelines(f"{k}:{v}\n" for k, v in cache.items())
open(os.path.join(build, "build.ninja"), "w").close()
program = os.path.join(build, "app", "vellumo")
with open(program, "w") as f:
    f.write("#!/bin/sh\nexit 0\n")
os.chmod(program, 0o755)
'''

# Every package counts as installed: the script installs nothing here.
FAKE_DPKG_QUERY = "#!/bin/sh\nprintf 'install ok installed'\n"

BATCHES = ["-DVELLUMO_UNITY_LIBRARIES=ON", "-DVELLUMO_UNITY_LIBRARY_BATCH=4",
           "-DVELLUMO_UNITY_TESTS=ON", "-DVELLUMO_UNITY_TEST_BATCH=4"]
WHOLE = ["-DVELLUMO_UNITY_LIBRARIES=ON", "-DVELLUMO_UNITY_LIBRARY_BATCH=0",
         "-DVELLUMO_UNITY_TESTS=ON", "-DVELLUMO_UNITY_TEST_BATCH=16"]


class DevScriptChooses(unittest.TestCase):
    """tools/dev.sh's choice of combining, and a build folder that follows it."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        tools = os.path.join(self.temp.name, "bin")
        os.makedirs(tools)
        for name, text in (("cmake", FAKE_CMAKE), ("dpkg-query", FAKE_DPKG_QUERY)):
            path = os.path.join(tools, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        self.build = os.path.join(self.temp.name, "build")
        self.log = os.path.join(self.temp.name, "cmake.log")
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], VELLUMO_BUILD_DIR=self.build,
                        FAKE_CMAKE_LOG=self.log)
        self.env.pop("VELLUMO_COMBINE", None)

    def run_script(self, combine=None):
        """`bash tools/dev.sh run`: its exit code and output, and the cmake
        calls it made (each as a list of arguments)."""
        env = dict(self.env)
        if combine is not None:
            env["VELLUMO_COMBINE"] = combine
        open(self.log, "w").close()
        result = subprocess.run(["bash", os.path.join(SOURCE_ROOT, "tools", "dev.sh"), "run"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        with open(self.log) as f:
            calls = [line.split() for line in f]
        return result.returncode, result.stdout, calls

    def configure_calls(self, calls):
        return [c for c in calls if "--build" not in c]

    def test_a_work_tree_builds_in_batches_and_ci_whole_and_the_folder_follows(self):
        fresh = ["-S", ".", "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"]
        again = ["-S", ".", "-B", self.build]
        steps = [
            # (VELLUMO_COMBINE, the configure calls awaited)
            (None, [fresh + BATCHES]),
            (None, []),
            ("batches", []),
            ("whole", [again + WHOLE]),
            ("whole", []),
            (None, [again + BATCHES]),
        ]
        for combine, awaited in steps:
            with self.subTest(combine=combine):
                code, output, calls = self.run_script(combine)
                self.assertEqual(code, 0, output)
                self.assertEqual(self.configure_calls(calls), awaited, output)
                self.assertEqual(len(calls) - len(awaited), 1, "not built once")

    def test_a_folder_configured_by_hand_is_brought_to_the_choice(self):
        os.makedirs(self.build)
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            f.write("VELLUMO_UNITY_LIBRARIES:BOOL=OFF\nVELLUMO_UNITY_LIBRARY_BATCH:STRING=4\n"
                    "VELLUMO_UNITY_TESTS:BOOL=ON\nVELLUMO_UNITY_TEST_BATCH:STRING=4\n")
        open(os.path.join(self.build, "build.ninja"), "w").close()
        code, output, calls = self.run_script()
        self.assertEqual(code, 0, output)
        self.assertEqual(self.configure_calls(calls), [["-S", ".", "-B", self.build] + BATCHES])

    def test_an_unknown_choice_stops_before_anything_runs(self):
        code, output, calls = self.run_script("everything")
        self.assertEqual(code, 2)
        self.assertIn("VELLUMO_COMBINE is batches or whole, not everything", output)
        self.assertEqual(calls, [])


if __name__ == "__main__":
    arguments = sys.argv[1:]
    while arguments and arguments[0] in OPTIONS:
        OPTIONS[arguments[0]] = arguments[1]
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments)
