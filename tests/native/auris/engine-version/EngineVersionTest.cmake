# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the speech library against a made-up engine installation whose
# library reports one version while the files beside its headers say another,
# then against one where both agree, and reads what the configure decided.
#   cmake -DSOURCE=<checkout> -DHEADERS=<folder with whisper.h and ggml.h> -DWORK=<scratch> -P EngineVersionTest.cmake
cmake_minimum_required(VERSION 3.25)

function(fake_prefix prefix library_version header_version)
  file(REMOVE_RECURSE "${prefix}")
  file(MAKE_DIRECTORY "${prefix}/include" "${prefix}/lib/cmake/whisper")
  file(GLOB headers "${HEADERS}/*.h")
  file(COPY ${headers} DESTINATION "${prefix}/include")
  file(WRITE "${prefix}/lib/cmake/whisper/whisper-config-version.cmake" "set(PACKAGE_VERSION \"${header_version}\")\n")
  # The link stand-in's bodies, and the one function that says the version.
  set(src "${prefix}/src")
  file(MAKE_DIRECTORY "${src}")
  file(READ "${SOURCE}/native/auris/EngineLinkStub.cpp" stub)
  file(WRITE "${src}/engine.cpp" "${stub}\nextern \"C\" const char* whisper_version(void) { return \"${library_version}\"; }\n")
  file(WRITE "${src}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(fake_engine CXX)\n"
    "add_library(whisper STATIC engine.cpp)\nset_target_properties(whisper PROPERTIES POSITION_INDEPENDENT_CODE ON)\n"
    "target_include_directories(whisper PRIVATE \"${prefix}/include\")\n"
    "install(TARGETS whisper ARCHIVE DESTINATION lib)\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${src}/build" -DCMAKE_INSTALL_PREFIX=${prefix}
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(code EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${src}/build" --target install
                    RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  endif()
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "could not make the fake engine: ${err}")
  endif()
endfunction()

# The output of configuring only native/auris against <prefix>.
function(configure_against prefix out)
  set(project "${WORK}/checker")
  file(MAKE_DIRECTORY "${project}")
  file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(checker C CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
    "add_subdirectory(\"${SOURCE}/native/auris\" auris)\n")
  file(REMOVE_RECURSE "${project}/build")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${project}/build" -DPEL_WHISPER_PREFIX=${prefix}
                  OUTPUT_VARIABLE log ERROR_VARIABLE err RESULT_VARIABLE code)
  set(${out} "${log}${err}" PARENT_SCOPE)
endfunction()

fake_prefix("${WORK}/older" "1.8.0" "1.9.5")
configure_against("${WORK}/older" older)
string(FIND "${older}" "is version 1.8.0 but the headers are 1.9.5; not used" refused)
string(FIND "${older}" "speech engine linked" linked)
if(refused EQUAL -1 OR NOT linked EQUAL -1)
  message(FATAL_ERROR "an older library under newer headers was not refused:\n${older}")
endif()

fake_prefix("${WORK}/same" "1.9.5" "1.9.5")
configure_against("${WORK}/same" same)
string(FIND "${same}" "speech engine linked (static) from ${WORK}/same, whisper.cpp 1.9.5" linked)
if(linked EQUAL -1)
  message(FATAL_ERROR "a matching library was not linked, or its version not named:\n${same}")
endif()
message(STATUS "engine version check: an older library refused, a matching one linked and named")
