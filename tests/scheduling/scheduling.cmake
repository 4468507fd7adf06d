# Read by CTest as a run starts (never by the configure step), after every
# entry of tests/ exists.
#
# The time-outs: each entry's figure in LF_RUN_TIMEOUTS ("name=seconds", the
# time-out on an idle machine) times the load factor of run_load.cmake, so
# that an entry on a machine busy with other jobs is not cut off for being
# slow. No entry depends on the machine's speed otherwise.
#
# The browser suite (Playwright): one entry per shard, `ui_browser_<i>of<n>`,
# with n = half the run's cores, from 1 to 4, so that the other half runs the
# rest of the entries meanwhile. Every shard builds the interface for its own
# stand-in port; its results go to a folder of its own.

include("${CMAKE_CURRENT_LIST_DIR}/../run_load.cmake")
lf_load_factor(lf_factor)

foreach(entry IN LISTS LF_RUN_TIMEOUTS)
  if(entry MATCHES "^(.+)=([0-9]+)$")
    math(EXPR lf_timeout "${CMAKE_MATCH_2} * ${lf_factor}")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES TIMEOUT ${lf_timeout})
  endif()
endforeach()

if(LF_BROWSER_SHARDS)
  lf_run_cores(lf_cores)
  math(EXPR lf_shards "${lf_cores} / 2")
  if(lf_shards LESS 1)
    set(lf_shards 1)
  elseif(lf_shards GREATER 4)
    set(lf_shards 4)
  endif()
  # The whole suite took 47 minutes in four shards (the longest 12.5 minutes) on
  # eight cores busy with other work (load about 18); each shard builds the
  # interface first.
  math(EXPR lf_timeout "(3600 / ${lf_shards} + 300) * ${lf_factor}")
  math(EXPR lf_cost "2800 / ${lf_shards}")
  foreach(lf_shard RANGE 1 ${lf_shards})
    set(name "ui_browser_${lf_shard}of${lf_shards}")
    add_test("${name}" sh -c "\"$0\" && exec node_modules/.bin/playwright test --shard=${lf_shard}/${lf_shards}"
             "${LF_UI_DEPS}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${LF_UI_DIR}" TIMEOUT ${lf_timeout} LABELS slow
      COST ${lf_cost}
      ENVIRONMENT "LF_CHROMIUM=${LF_CHROMIUM};LF_PLAYWRIGHT_OUT=${LF_BROWSER_OUT}/${lf_shard}of${lf_shards}")
  endforeach()
endif()
