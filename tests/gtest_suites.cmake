# Read by CTest before a run (never by the configure step): lists the suites
# of the GoogleTest program LF_SUITES_PROGRAM and adds one test per suite,
# named after it, that runs the program on that suite alone. The list is
# written to LF_SUITES_FILE and made again only when the program is newer.
#
# One process per suite, not per test: under the sanitizers a process costs a
# start-up of its own, and a suite's cases share their fixtures' set-up code
# anyway. GoogleTest names each failing case in the test's output.
#
# Inputs: LF_SUITES_PROGRAM, LF_SUITES_FILE, LF_SUITES_DIR (working folder),
# LF_SUITES_TIMEOUT (seconds per suite on an idle machine, multiplied by the
# load factor of run_load.cmake as the run starts), LF_SLOW_SUITES (entries
# "Suite=seconds": the suites that take longest, labelled "slow" with that
# cost so that CTest starts them first), LF_SUITES_SETTINGS (the file that
# sets these, so a change there makes the list again).

if(NOT EXISTS "${LF_SUITES_PROGRAM}")
  # Not built yet: one failing entry says so, and `--no-tests=error` still
  # has something to judge.
  add_test(lf_tests_NOT_BUILT lf_tests_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${LF_SUITES_FILE}" OR NOT "${LF_SUITES_FILE}" IS_NEWER_THAN "${LF_SUITES_PROGRAM}"
   OR NOT "${LF_SUITES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${LF_SUITES_FILE}" IS_NEWER_THAN "${LF_SUITES_SETTINGS}")
  execute_process(
    COMMAND "${LF_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${LF_SUITES_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LF_SUITES_PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${listing_errors}")
  endif()
  # A suite's line is its name and a dot at the start of a line (a typed or
  # parameterised suite adds a comment); its cases follow, indented.
  # Brackets and semicolons in the parameters' comments would bend CMake's
  # list splitting; suite names hold neither.
  string(REGEX REPLACE "[][;]" "" lines "${listing}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(script "")
  foreach(line ${lines})
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        continue()
      endif()
      string(APPEND script
        "add_test([==[${suite}]==] [==[${LF_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${LF_SUITES_DIR}]==])\n"
        "list(APPEND LF_LISTED_SUITES [==[${suite}]==])\n")
    endif()
  endforeach()
  if(script STREQUAL "")
    message(FATAL_ERROR "${LF_SUITES_PROGRAM} lists no test suites:\n${listing}")
  endif()
  file(WRITE "${LF_SUITES_FILE}" "${script}")
endif()
set(LF_LISTED_SUITES "")
include("${LF_SUITES_FILE}")

# The time-outs follow the machine's load as this run starts; they are kept
# out of the listing, which lives from one run to the next.
include("${CMAKE_CURRENT_LIST_DIR}/run_load.cmake")
lf_load_factor(lf_factor)
math(EXPR lf_timeout "${LF_SUITES_TIMEOUT} * ${lf_factor}")
foreach(suite IN LISTS LF_LISTED_SUITES)
  set_tests_properties("${suite}" PROPERTIES TIMEOUT ${lf_timeout})
endforeach()
foreach(entry IN LISTS LF_SLOW_SUITES)
  if(entry MATCHES "^([^=]+)=([0-9]+)$")
    set(suite "${CMAKE_MATCH_1}")
    set(cost "${CMAKE_MATCH_2}")
    list(FIND LF_LISTED_SUITES "${suite}" listed)
    if(listed GREATER -1)
      set_tests_properties("${suite}" PROPERTIES LABELS slow COST ${cost})
    endif()
  endif()
endforeach()
