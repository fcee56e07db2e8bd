# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the speech library against made-up engine installations in each
# library layout (lib/, lib64/, lib/<multiarch>/), with the version in a CMake
# file, a pkg-config file or nowhere, whose library reports a version that
# agrees or not, and reads what the configure decided.
#   cmake -DSOURCE=<checkout> -DHEADERS=<folder with whisper.h and ggml.h> -DWORK=<scratch>
#         -DMULTIARCH=<e.g. x86_64-linux-gnu> -P EngineVersionTest.cmake
cmake_minimum_required(VERSION 3.25)

# An installation at <prefix> with its library in <prefix>/<libdir>; <file> is
# "cmake", "pc" or "none" for where the installation states <file_version>.
function(fake_prefix prefix libdir library_version file file_version)
  file(REMOVE_RECURSE "${prefix}")
  file(MAKE_DIRECTORY "${prefix}/include")
  file(GLOB headers "${HEADERS}/*.h")
  file(COPY ${headers} DESTINATION "${prefix}/include")
  if(file STREQUAL "cmake")
    file(WRITE "${prefix}/${libdir}/cmake/whisper/whisper-config-version.cmake"
         "set(PACKAGE_VERSION \"${file_version}\")\n")
  elseif(file STREQUAL "pc")
    file(WRITE "${prefix}/${libdir}/pkgconfig/whisper.pc" "Name: whisper\nVersion: ${file_version}\n")
  endif()
  # The link stand-in's bodies, and the one function that says the version.
  set(src "${prefix}/src")
  file(MAKE_DIRECTORY "${src}")
  file(READ "${SOURCE}/native/auris/EngineLinkStub.cpp" stub)
  file(WRITE "${src}/engine.cpp" "${stub}\nextern \"C\" const char* whisper_version(void) { return \"${library_version}\"; }\n")
  file(WRITE "${src}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(fake_engine CXX)\n"
    "add_library(whisper STATIC engine.cpp)\nset_target_properties(whisper PROPERTIES POSITION_INDEPENDENT_CODE ON)\n"
    "target_include_directories(whisper PRIVATE \"${prefix}/include\")\n"
    "install(TARGETS whisper ARCHIVE DESTINATION ${libdir})\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${src}/build" -DCMAKE_INSTALL_PREFIX=${prefix}
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(code EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${src}/build" --target install
                    RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  endif()
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "could not make the fake engine: ${err}")
  endif()
  file(REMOVE_RECURSE "${src}")
endfunction()

# The output of configuring only native/auris against <prefix>, and its exit code.
function(configure_against prefix out)
  set(project "${WORK}/checker")
  file(MAKE_DIRECTORY "${project}")
  file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(checker C CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
    "add_subdirectory(\"${SOURCE}/native/auris\" auris)\n")
  file(REMOVE_RECURSE "${project}/build")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${project}/build" -DPEL_WHISPER_PREFIX=${prefix}
                  OUTPUT_VARIABLE log ERROR_VARIABLE err RESULT_VARIABLE code)
  # CMake wraps long messages; the texts are compared unwrapped.
  string(REGEX REPLACE "\n +" " " text "${log}${err}")
  set(${out} "${text}" PARENT_SCOPE)
  set(${out}_code "${code}" PARENT_SCOPE)
endfunction()

set(arch "lib/${MULTIARCH}")
set(failures "")
# name | library layout | the library's version | version file | its version | configure ends | text it shows
set(cases
  "older-lib|lib|1.8.0|cmake|1.9.3|refused|is version 1.8.0 but @/lib/cmake/whisper/whisper-config-version.cmake says 1.9.3"
  "older-lib64|lib64|1.8.0|cmake|1.9.3|refused|is version 1.8.0 but @/lib64/cmake/whisper/whisper-config-version.cmake says 1.9.3"
  "older-arch|${arch}|1.9.2|pc|1.9.3|refused|is version 1.9.2 but @/${arch}/pkgconfig/whisper.pc says 1.9.3"
  "same-lib|lib|1.9.3|cmake|1.9.3|linked|speech engine linked (static) from @, whisper.cpp 1.9.3"
  "same-lib64|lib64|1.9.3|cmake|1.9.3|linked|speech engine linked (static) from @, whisper.cpp 1.9.3"
  "same-arch|${arch}|1.9.3|pc|1.9.3|linked|speech engine linked (static) from @, whisper.cpp 1.9.3"
  "unstated|lib64|1.9.3|none||linked|whisper.cpp 1.9.3 as the library reports it (no version file beside it)"
  "silent|lib||none||refused|links but does not say its version"
)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 libdir)
  list(GET fields 2 library_version)
  list(GET fields 3 file)
  list(GET fields 4 file_version)
  list(GET fields 5 ends)
  list(GET fields 6 expected)
  set(prefix "${WORK}/${name}")
  fake_prefix("${prefix}" "${libdir}" "${library_version}" "${file}" "${file_version}")
  configure_against("${prefix}" result)
  string(REPLACE "@" "${prefix}" expected "${expected}")
  string(FIND "${result}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "${name}: the configure did not say \"${expected}\":\n${result}\n")
  endif()
  if(ends STREQUAL "refused")
    string(FIND "${result}" "PEL_WHISPER_PREFIX=${prefix} is refused: " stated)
    if(result_code EQUAL 0 OR stated EQUAL -1)
      string(APPEND failures "${name}: a refused prefix the user named did not stop the configure with the reason\n")
    endif()
  elseif(NOT result_code EQUAL 0)
    string(APPEND failures "${name}: the configure failed:\n${result}\n")
  endif()
endforeach()

# Named prefixes that hold no engine at all stop the configure too.
file(REMOVE_RECURSE "${WORK}/headers-only" "${WORK}/empty")
file(MAKE_DIRECTORY "${WORK}/headers-only/include" "${WORK}/empty")
file(GLOB headers "${HEADERS}/*.h")
file(COPY ${headers} DESTINATION "${WORK}/headers-only/include")
foreach(row "headers-only|no libwhisper.a or libwhisper.so in lib/, lib64/ or ${arch}/"
            "empty|no include/whisper.h and include/ggml.h in it")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  configure_against("${WORK}/${name}" result)
  string(FIND "${result}" "PEL_WHISPER_PREFIX=${WORK}/${name} is refused: ${expected}" at)
  if(result_code EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${name}: the configure did not stop with \"${expected}\":\n${result}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "engine version check: every layout read, mismatches refused, matching engines linked and named")
