# Shared helpers for the project's targets.

set(VELLUMO_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Precompiled headers shared by every target (Qt and the standard library are
# the bulk of each translation unit).
set(VELLUMO_PCH_CORE
  <QtCore/QString>
  <QtCore/QByteArray>
  <QtCore/QObject>
  <QtCore/QDebug>
  <string>
  <string_view>
  <vector>
  <memory>
  <optional>
  <functional>
  <nlohmann/json.hpp>
)
set(VELLUMO_PCH_GUI ${VELLUMO_PCH_CORE} <QtGui/QImage> <QtGui/QPainter> <QtGui/QColor>)
set(VELLUMO_PCH_WIDGETS ${VELLUMO_PCH_GUI} <QtWidgets/QWidget>)

# One precompiled header per level, built once and reused by every target of
# that level (a header of its own per target would be compiled two dozen
# times).
function(vellumo_pch_holder name)
  cmake_parse_arguments(ARG "" "" "LINKS;HEADERS" ${ARGN})
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

vellumo_pch_holder(vellumo_pch_core LINKS Qt6::Core nlohmann_json::nlohmann_json HEADERS ${VELLUMO_PCH_CORE})
vellumo_pch_holder(vellumo_pch_gui LINKS Qt6::Gui nlohmann_json::nlohmann_json HEADERS ${VELLUMO_PCH_GUI})
vellumo_pch_holder(vellumo_pch_widgets LINKS Qt6::Widgets nlohmann_json::nlohmann_json HEADERS ${VELLUMO_PCH_WIDGETS})

# vellumo_library_headers(<name> <sources>...)
# Gives a library an include folder of its own in the build tree: links to
# exactly the headers it lists, under their usual "folder/Header.h" path. It is
# the library's only public include folder, so a target reaches the headers of
# the libraries it links and no others (src/library's headers do not bring
# src/library/ui's along). A header a library does not list is nobody's.
function(vellumo_library_headers name)
  set(root "${PROJECT_BINARY_DIR}/include/${name}")
  # Rebuilt at each configure, so a header that left the list leaves the folder.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.(h|hpp)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${path}")
    if(relative MATCHES "^\\.\\.")
      message(FATAL_ERROR "${name}: header ${source} is not under src/")
    endif()
    get_filename_component(folder "${root}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${path}" "${root}/${relative}" SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${name} PUBLIC "${root}")
endfunction()

# vellumo_library(<name> [GUI|WIDGETS] SOURCES ... LINKS ...)
# Declares the library of one source folder. Its sources see their own
# library's headers and those of what it links, nothing else.
function(vellumo_library name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "SOURCES;LINKS" ${ARGN})
  # The folders are added lowest layer first and a folder declares its
  # libraries bottom up, so a library may link only those declared before it.
  foreach(link IN LISTS ARG_LINKS)
    if(link MATCHES "^vellumo_" AND NOT TARGET ${link})
      message(FATAL_ERROR "${name} links ${link}, which is not declared before it: a link may only go "
        "down the layers (VELLUMO_SOURCE_DIRS, lowest first)")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  vellumo_library_headers(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_widgets)
  elseif(ARG_GUI)
    target_link_libraries(${name} PUBLIC Qt6::Gui)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_gui)
  else()
    target_link_libraries(${name} PUBLIC Qt6::Core)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_core)
  endif()
endfunction()

# Most of a test source's compile time goes to the headers it shares with the
# other sources of its program (the code under test, Qt Test, QFuture, JSON)
# and to the templates they instantiate: each test program is compiled as a
# few combined sources, which read and instantiate those once. Names private
# to one test source (in an anonymous namespace or static) must therefore be
# unique within its folder. Turn this off to find which source a compile
# error belongs to.
option(VELLUMO_UNITY_TESTS "Compile each test program as a few combined sources" ON)
set(VELLUMO_UNITY_TEST_BATCH 8 CACHE STRING "Test sources combined into one compile")

# vellumo_combine_test_sources(<target>): a test program compiled in batches.
function(vellumo_combine_test_sources name)
  if(VELLUMO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELLUMO_UNITY_TEST_BATCH})
    # A fixture in an anonymous namespace is fine in a source of its own; GCC
    # cannot tell a combined source's parts from headers and warns about each.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# vellumo_test(<name> SOURCES ... LINKS ...)
# One GoogleTest executable per test folder, run offscreen through CTest.
function(vellumo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PRIVATE vellumo_test_support ${ARG_LINKS})
  target_precompile_headers(${name} REUSE_FROM vellumo_pch_tests)
  vellumo_combine_test_sources(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
    TIMEOUT 600)
endfunction()
