# Read by CTest before a run (never by the configure step): lists the suites
# of the GoogleTest program LF_SUITES_PROGRAM and adds the entries that run
# them. The list is written to LF_SUITES_FILE and made again only when the
# program is newer.
#
# A slow suite (LF_SLOW_SUITES) runs alone, named after itself; the others
# run LF_SUITES_PER_ENTRY at a time, in the program's order (their source
# files' order, so neighbours share an area), in an entry named
# "FirstSuite..LastSuite". Under the sanitizers a start of the program costs
# seconds of its own, so hundreds of quick suites are not started one by one.
# GoogleTest names each failing case in the entry's output; one suite runs
# alone with `build/asan/tests/lf_tests --gtest_filter='Suite.*'`.
#
# Inputs: LF_SUITES_PROGRAM, LF_SUITES_FILE, LF_SUITES_DIR (working folder),
# LF_SUITES_TIMEOUT (seconds per entry on an idle machine, multiplied by the
# load factor of run_load.cmake as the run starts), LF_SLOW_SUITES (entries
# "Suite=seconds": the suites that take longest, labelled "slow" with that
# cost so that CTest starts them first), LF_SUITES_PER_ENTRY, LF_SUITES_SETTINGS
# (the file that sets these, so a change there makes the list again).

# Appends to the variable OUT the lines that add the entry NAME running the
# cases FILTER matches.
function(lf_suites_entry out name filter)
  set(lines "${${out}}")
  string(APPEND lines
    "add_test([==[${name}]==] [==[${LF_SUITES_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${LF_SUITES_DIR}]==])\n"
    "list(APPEND LF_LISTED_SUITES [==[${name}]==])\n")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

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
  set(slow_names "")
  foreach(entry IN LISTS LF_SLOW_SUITES)
    if(entry MATCHES "^([^=]+)=")
      list(APPEND slow_names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(script "")
  set(group "")
  foreach(line ${lines} "")
    set(suite "")
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      continue()
    endif()
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(FIND slow_names "${suite}" slow)
    if(NOT suite STREQUAL "" AND slow GREATER -1)
      lf_suites_entry(script "${suite}" "${suite}.*")
      continue()
    endif()
    if(NOT suite STREQUAL "")
      list(APPEND group "${suite}")
    endif()
    list(LENGTH group grouped)
    # The last line, "", closes the last group.
    if(grouped GREATER 0 AND (grouped EQUAL LF_SUITES_PER_ENTRY OR suite STREQUAL ""))
      list(GET group 0 first)
      list(GET group -1 last)
      set(name "${first}")
      if(grouped GREATER 1)
        set(name "${first}..${last}")
      endif()
      list(JOIN group ".*:" filter)
      lf_suites_entry(script "${name}" "${filter}.*")
      set(group "")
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
