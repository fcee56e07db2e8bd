# SPDX-License-Identifier: GPL-3.0-or-later
# Run by ctest through the include file pel_suite_tests writes: lists the
# program's tests and writes one add_test per suite to PEL_TESTS_FILE.
set(list_args --gtest_list_tests)
if(PEL_FILTER)
  list(APPEND list_args "--gtest_filter=${PEL_FILTER}")
endif()
execute_process(COMMAND "${PEL_EXECUTABLE}" ${list_args}
  WORKING_DIRECTORY "${PEL_WORKING_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PEL_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Included into ctest's own scope, once per program: nothing carries over.
set(script "")
set(suites "")
set(suite "")
# Parameter values printed after a test's name may hold list separators and
# brackets; only the names matter here.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts at the left margin and ends in a dot, perhaps
  # followed by a comment naming the type of a typed suite; its tests are the
  # indented lines under it.
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    set(count_${suite} 0)
    list(APPEND suites "${suite}")
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

# The program's own filter still holds within each suite (its negative part).
set(negative "")
string(FIND "${PEL_FILTER}" "-" minus)
if(minus GREATER_EQUAL 0)
  string(SUBSTRING "${PEL_FILTER}" ${minus} -1 negative)
  set(negative ":${negative}")
endif()
foreach(suite IN LISTS suites)
  set(name "${PEL_PREFIX}${suite}")
  set(filter "${suite}.*${negative}")
  string(APPEND script "add_test([==[${name}]==] [==[${PEL_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  # More tests, more time: a suite of many starts early when ctest has no
  # times of its own yet.
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${PEL_WORKING_DIR}]==]"
    " TIMEOUT ${PEL_TIMEOUT} SKIP_RETURN_CODE 77 COST ${count_${suite}}")
  if(PEL_ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${PEL_ENVIRONMENT}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${PEL_TESTS_FILE}" "${script}")
