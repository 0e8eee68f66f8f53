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
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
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

# Each library's sources are compiled together, as one source, as the tests
# are: most of a source's compile time goes to what it shares with its
# neighbours (Qt's and the futures toolkit's templates, JSON). Names private
# to one source (in an anonymous namespace or static) must therefore be
# unique within its library.
option(VELLUMO_UNITY_LIBRARIES "Compile each library as one combined source" ON)
set(VELLUMO_UNITY_LIBRARY_BATCH 0 CACHE STRING "Library sources combined into one compile (0: all of them)")

# vellumo_combine_sources(<target> <enabled> <batch>): when <enabled>,
# compiled <batch> sources at a time (0: all at once). The switch is not named
# "on": if() would read that name as the constant ON and never see the value.
function(vellumo_combine_sources name enabled batch)
  if(NOT enabled)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # A helper in an anonymous namespace is fine in a source of its own; GCC
  # cannot tell a combined source's parts from headers and warns about each.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# vellumo_moc_when_needed(<target> <sources>...)
# Runs moc over a target only when one of its sources declares a meta-object.
# With nothing to run moc on, moc's step still compiles an empty source over
# the precompiled header, which costs a couple of seconds per target. The
# sources scanned are configure dependencies, so adding a Q_OBJECT to one
# turns moc back on at the next build.
function(vellumo_moc_when_needed name)
  set(scanned)
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(EXISTS "${path}")
      file(STRINGS "${path}" declared REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
      if(declared)
        return()
      endif()
      list(APPEND scanned "${path}")
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scanned})
endfunction()

# vellumo_library(<name> [GUI|WIDGETS] SOURCES ... LINKS ...)
# Declares the library of one source folder. Its sources see their own
# library's headers and those of what it links, nothing else. Its kind is the
# Qt module it builds on: plain (QtCore), GUI (QtGui) or WIDGETS (QtWidgets).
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
  vellumo_moc_when_needed(${name} ${ARG_SOURCES})
  # Each source includes the moc output of its own header ("moc_Name.cpp"),
  # so it compiles within the source's batch; what is left for moc's own
  # compile unit (the few headers without a source) does without the
  # precompiled header, which costs more to load than they take to compile.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  vellumo_combine_sources(${name} ${VELLUMO_UNITY_LIBRARIES} ${VELLUMO_UNITY_LIBRARY_BATCH})
  vellumo_library_headers(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(ARG_WIDGETS)
    set(kind WIDGETS)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_widgets)
  elseif(ARG_GUI)
    set(kind GUI)
    target_link_libraries(${name} PUBLIC Qt6::Gui)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_gui)
  else()
    set(kind plain)
    target_link_libraries(${name} PUBLIC Qt6::Core)
    target_precompile_headers(${name} REUSE_FROM vellumo_pch_core)
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES VELLUMO_KIND ${kind} VELLUMO_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY VELLUMO_LIBRARIES ${name})
  # The kinds and the screens are checked on the links given here at once,
  # and on every link once the whole project is read (vellumo_check_links).
  foreach(link IN LISTS ARG_LINKS)
    vellumo_link_fault(fault ${name} ${link})
    if(fault)
      message(FATAL_ERROR "${folder}/CMakeLists.txt: ${fault}")
    endif()
  endforeach()
endfunction()

# The part of the program a screen belongs to: its first folder under src/.
function(vellumo_screen_part out library)
  set(${out} "" PARENT_SCOPE)
  if(library IN_LIST VELLUMO_SCREENS)
    get_target_property(folder ${library} VELLUMO_FOLDER)
    string(REGEX REPLACE "^src/([^/]+).*" "\\1" part "${folder}")
    set(${out} "${part}" PARENT_SCOPE)
  endif()
endfunction()

# vellumo_link_fault(<out> <library> <link>): why <library> may not link
# <link>, or empty. A library that is not a widget library links none (its
# kind says it needs no widgets, and every link is public); a screen links no
# screen of another part; below the application top, nothing else links a
# screen.
function(vellumo_link_fault out library link)
  set(${out} "" PARENT_SCOPE)
  get_target_property(kind ${library} VELLUMO_KIND)
  if(link STREQUAL "Qt6::Widgets" AND NOT kind STREQUAL "WIDGETS")
    set(${out} "${library} links Qt6::Widgets but is declared ${kind}: declare it WIDGETS, or drop the link"
      PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${link})
    return()
  endif()
  get_target_property(link_kind ${link} VELLUMO_KIND)
  if(NOT link_kind)
    return()
  endif()
  if(link_kind STREQUAL "WIDGETS" AND NOT kind STREQUAL "WIDGETS")
    string(CONCAT fault "${library} (${kind}) links ${link}, a WIDGETS library: a library without widgets "
      "links none. Drop the link; what it needs of ${link} moves below the widgets, or into a widget "
      "library that links both")
    set(${out} "${fault}" PARENT_SCOPE)
    return()
  endif()
  vellumo_screen_part(link_part ${link})
  if(NOT link_part)
    return()
  endif()
  vellumo_screen_part(part ${library})
  if(part AND NOT part STREQUAL link_part)
    string(CONCAT fault "${library}, a screen of ${part}, links ${link}, a screen of ${link_part}: a screen "
      "links no other part's screens. Drop the link; have the page root hand ${library} a callback, "
      "or an interface of src/editor/launchers that ${link_part} implements")
    set(${out} "${fault}" PARENT_SCOPE)
  elseif(NOT part)
    # Only the folders after every screen's (the application top) link screens.
    get_target_property(folder ${library} VELLUMO_FOLDER)
    list(FIND VELLUMO_SOURCE_DIRS "${folder}" position)
    foreach(screen IN LISTS VELLUMO_SCREENS)
      if(TARGET ${screen})
        get_target_property(screen_folder ${screen} VELLUMO_FOLDER)
        list(FIND VELLUMO_SOURCE_DIRS "${screen_folder}" screen_position)
        if(position LESS_EQUAL screen_position)
          string(CONCAT fault "${library} links ${link}, a screen, but is neither a screen of ${link_part} "
            "nor part of the application top (the folders after every screen's): drop the link, or move "
            "what uses ${link} up to the page root")
          set(${out} "${fault}" PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endif()
endfunction()

# Checks every link of every library once the whole project is read, links
# added with a plain target_link_libraries() included. A fault stops the
# configure step.
function(vellumo_check_links)
  foreach(screen IN LISTS VELLUMO_SCREENS)
    if(NOT TARGET ${screen})
      message(SEND_ERROR "VELLUMO_SCREENS names ${screen}, which no vellumo_library() declares")
    else()
      get_target_property(kind ${screen} VELLUMO_KIND)
      if(NOT kind STREQUAL "WIDGETS")
        message(SEND_ERROR "VELLUMO_SCREENS names ${screen}, which is not a WIDGETS library")
      endif()
    endif()
  endforeach()
  get_property(libraries GLOBAL PROPERTY VELLUMO_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(direct ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    set(links)
    foreach(link IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND links "${link}")
    endforeach()
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      vellumo_link_fault(fault ${library} ${link})
      if(fault)
        get_target_property(folder ${library} VELLUMO_FOLDER)
        message(SEND_ERROR "${folder}/CMakeLists.txt: ${fault}")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vellumo_check_links)

# Most of a test source's compile time goes to the headers it shares with the
# other sources of its program (the code under test, Qt Test, QFuture, JSON)
# and to the templates they instantiate: each test program is compiled as a
# few combined sources, which read and instantiate those once. Names private
# to one test source (in an anonymous namespace or static) must therefore be
# unique within its folder. Turn this off to find which source a compile
# error belongs to.
option(VELLUMO_UNITY_TESTS "Compile each test program as a few combined sources" ON)
set(VELLUMO_UNITY_TEST_BATCH 16 CACHE STRING "Test sources combined into one compile")

# vellumo_combine_test_sources(<target>): a test program compiled in batches.
function(vellumo_combine_test_sources name)
  vellumo_combine_sources(${name} ${VELLUMO_UNITY_TESTS} ${VELLUMO_UNITY_TEST_BATCH})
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
