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
    target_precompile_headers(${name} PRIVATE ${VELLUMO_PCH_WIDGETS})
  elseif(ARG_GUI)
    target_link_libraries(${name} PUBLIC Qt6::Gui)
    target_precompile_headers(${name} PRIVATE ${VELLUMO_PCH_GUI})
  else()
    target_link_libraries(${name} PUBLIC Qt6::Core)
    target_precompile_headers(${name} PRIVATE ${VELLUMO_PCH_CORE})
  endif()
endfunction()

# vellumo_test(<name> SOURCES ... LINKS ...)
# One GoogleTest executable per test folder, run offscreen through CTest.
function(vellumo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VELLUMO_WARNINGS})
  target_link_libraries(${name} PRIVATE vellumo_test_support ${ARG_LINKS})
  target_precompile_headers(${name} PRIVATE ${VELLUMO_PCH_WIDGETS} <gtest/gtest.h>)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
    TIMEOUT 600)
endfunction()
