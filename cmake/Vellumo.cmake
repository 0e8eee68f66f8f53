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

# vellumo_library(<name> [GUI|WIDGETS] SOURCES ... LINKS ...)
# Declares the library of one source folder.
function(vellumo_library name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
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

# vellumo_test(<name> SOURCES ... LINKS ...)
# One GoogleTest executable per test folder, run offscreen through CTest.
function(vellumo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PRIVATE vellumo_test_support ${ARG_LINKS})
  target_precompile_headers(${name} REUSE_FROM vellumo_pch_tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
    TIMEOUT 600)
endfunction()
