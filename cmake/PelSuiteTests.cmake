# SPDX-License-Identifier: GPL-3.0-or-later
# pel_suite_tests(<target> [TEST_PREFIX <p>] [TEST_FILTER <gtest filter>]
#                 [TIMEOUT <seconds>] [ENVIRONMENT <var=value>...])
#
# One CTest test per GoogleTest suite of a test program, found when ctest runs
# (as gtest_discover_tests' PRE_TEST mode does). A suite's tests share one
# process: most tests end in a fraction of the time a test program takes to
# start and make its first widgets, so one process a test spent most of the
# suite's time on starting. A suite whose every test was skipped is shown as
# skipped (the test main exits with 77 then).
set(PEL_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PelSuiteTestsAdd.cmake)

function(pel_suite_tests target)
  cmake_parse_arguments(ARG "" "TEST_PREFIX;TEST_FILTER;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(PEL_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(PEL_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(PEL_PREFIX [==[${ARG_TEST_PREFIX}]==])\n"
    "    set(PEL_FILTER [==[${ARG_TEST_FILTER}]==])\n"
    "    set(PEL_TIMEOUT [==[${ARG_TIMEOUT}]==])\n"
    "    set(PEL_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
    "    set(PEL_TESTS_FILE [==[${tests_file}]==])\n"
    "    include([==[${PEL_SUITE_TESTS_SCRIPT}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
