# SPDX-License-Identifier: GPL-3.0-or-later
# Each top-level folder gives two libraries: pel_<folder> (services, never
# widgets) from every .cpp outside a ui/ directory, and pel_<folder>_ui (screens)
# from every .cpp inside one. Sources are globbed so that adding a file needs no
# edit here. They are shared in debug and test builds, so that each of the many
# test programs links only its own objects, and static elsewhere.

set(PEL_ALL_LIBRARIES "")
set(PEL_LIBRARY_BATCH_SIZE 32 CACHE STRING "Library sources compiled together in one unit")

# Two precompiled headers serve every library: one for services, one for
# screens. A header made per library cost each of them its own compile of Qt,
# and the headers most sources include (coroutines, layouts) went unshared.
set(PEL_SERVICE_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QSet> <QtCore/QObject>
  <QtCore/QPointer> <QtCore/QDateTime> <QtCore/QFileInfo> <QtCore/QDir> <QtCore/QFile> <QtCore/QTimer>
  <QtCore/QRegularExpression> <QtCore/QFuture> <QtCore/QPromise> <QCoro/QCoroTask>
  <optional> <vector> <functional> <memory> <algorithm> <chrono>)
set(PEL_SCREEN_PCH_HEADERS ${PEL_SERVICE_PCH_HEADERS}
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout> <QtWidgets/QPushButton>
  <QtWidgets/QScrollArea> <QtWidgets/QCheckBox> <QtWidgets/QLineEdit> <QtWidgets/QFrame> <QtGui/QPainter>)

# A compiler that finds a header it cannot use falls back to the slow path in
# silence; this makes that loud.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
# Some libraries' flags (the player's) define this; defined everywhere, one
# header fits every library. It changes nothing in a current C library.
add_compile_definitions(_REENTRANT)

function(pel_pch_anchor name)
  cmake_parse_arguments(ARG "" "" "LINK;HEADERS" ${ARGN})
  # Not empty, which Qt's code generators would warn about. Written only when
  # it changes, so a reconfigure does not recompile it.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}_anchor.cpp CONTENT "// Compiled only to make the shared header.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}_anchor.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()
pel_pch_anchor(pel_service_pch LINK Qt6::Core QCoro6::Core HEADERS ${PEL_SERVICE_PCH_HEADERS})
pel_pch_anchor(pel_screen_pch LINK Qt6::Widgets Qt6::Gui QCoro6::Core HEADERS ${PEL_SCREEN_PCH_HEADERS})

function(pel_precompile target anchor)
  target_precompile_headers(${target} REUSE_FROM ${anchor})
  # The header must be complete before any of the library's objects reads it.
  add_dependencies(${target} ${anchor})
endfunction()

# Calls inside one of our shared libraries bind inside it when it is linked,
# not in the loader at every test program's start, where the search ran
# through the player's hundreds of libraries and took most of a start.
function(pel_bind_inside target)
  if(PEL_SHARED_LIBS)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()

function(pel_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Relative paths, so that a "ui" folder above the source root sorts nothing.
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  list(FILTER all_sources EXCLUDE REGEX "^${folder}/main\\.cpp$")
  set(service_sources ${all_sources})
  set(ui_sources ${all_sources})
  list(FILTER service_sources EXCLUDE REGEX "/ui/")
  list(FILTER ui_sources INCLUDE REGEX "/ui/")
  list(TRANSFORM service_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM ui_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  set(libs ${PEL_ALL_LIBRARIES})

  set(svc pel_${folder})
  if(service_sources MATCHES "\\.cpp")
    add_library(${svc} ${PEL_LIBRARY_TYPE} ${service_sources})
  else()
    add_library(${svc} INTERFACE)
  endif()
  get_target_property(svc_type ${svc} TYPE)
  if(svc_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${svc} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${svc} INTERFACE ${ARG_DEPS})
  else()
    target_include_directories(${svc} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${svc} PUBLIC ${ARG_DEPS})
    # No <target>_EXPORTS define: nothing uses it, and it would keep shared and
    # static builds from sharing the compiler cache.
    set_target_properties(${svc} PROPERTIES UNITY_BUILD ${PEL_UNITY} UNITY_BUILD_BATCH_SIZE ${PEL_LIBRARY_BATCH_SIZE} DEFINE_SYMBOL "")
    pel_precompile(${svc} pel_service_pch)
    pel_bind_inside(${svc})
  endif()
  list(APPEND libs ${svc})

  if(ui_sources MATCHES "\\.cpp")
    set(ui pel_${folder}_ui)
    add_library(${ui} ${PEL_LIBRARY_TYPE} ${ui_sources})
    target_link_libraries(${ui} PUBLIC ${svc} Qt6::Widgets Qt6::Gui Qt6::Svg)
    if(NOT folder STREQUAL "core" AND TARGET pel_core_ui)
      target_link_libraries(${ui} PUBLIC pel_core_ui)
    endif()
    set_target_properties(${ui} PROPERTIES UNITY_BUILD ${PEL_UNITY} UNITY_BUILD_BATCH_SIZE ${PEL_LIBRARY_BATCH_SIZE} DEFINE_SYMBOL "")
    pel_precompile(${ui} pel_screen_pch)
    pel_bind_inside(${ui})
    list(APPEND libs ${ui})
  endif()
  set(PEL_ALL_LIBRARIES ${libs} PARENT_SCOPE)
endfunction()
