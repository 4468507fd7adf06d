# Read by CTest before a run (never by the configure step): how busy the
# machine is as the run starts, so that the time-outs of the entries follow
# the machine instead of assuming its speed.
#
# lf_run_cores(OUT): the cores the run may use: LF_TEST_CORES from the
# environment when set (scripts/test sets it), else what `nproc` reports (the
# process's affinity).
# lf_load_factor(OUT): the one-minute load average over those cores, rounded
# up, at least 1: on a machine already twice as busy as it has cores, each
# entry gets about half its share and twice its time.

function(lf_run_cores out)
  set(cores "$ENV{LF_TEST_CORES}")
  if(NOT cores MATCHES "^[1-9][0-9]*$")
    execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT cores MATCHES "^[1-9][0-9]*$")
      set(cores 1)
    endif()
  endif()
  set(${out} ${cores} PARENT_SCOPE)
endfunction()

function(lf_load_factor out)
  lf_run_cores(cores)
  set(load 0)
  if(EXISTS /proc/loadavg)
    file(READ /proc/loadavg loadavg)
    string(REGEX MATCH "^[0-9]+" load "${loadavg}")
  endif()
  math(EXPR factor "(${load} + ${cores} - 1) / ${cores}")
  if(factor LESS 1)
    set(factor 1)
  endif()
  set(${out} ${factor} PARENT_SCOPE)
endfunction()
