# Writes the CTest file that registers one test per GoogleTest suite of a test
# program (run after each link). A suite's cases run in one process: starting a
# sanitized program and its leak check at exit cost more than most cases, and
# a suite's cases share their fixture anyway.
#
# cmake -D EXE=path -D OUT=file -D PROGRAM=name -D TIMEOUT=s -D WORKDIR=dir [-D LABEL=l] [-D COST=s]
#       -P KvoTestSuites.cmake
foreach(var EXE OUT PROGRAM TIMEOUT WORKDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "KvoTestSuites.cmake needs ${var}")
  endif()
endforeach()

execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}")
endif()

# Suite lines start in column one and end with '.' (a typed or parameterised
# suite may carry a "# TypeParam = ..." comment); case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(counts "")
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND suites "${current}")
    set(count_${current} 0)
  elseif(line MATCHES "^  [^ ]" AND NOT current STREQUAL "")
    math(EXPR count_${current} "${count_${current}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL 0)
    continue()
  endif()
  # Each case keeps the time it had alone; a suite gets their sum, within reason.
  math(EXPR timeout "${TIMEOUT} * ${count_${suite}}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  set(name "${PROGRAM}.${suite}")
  string(APPEND script "add_test([=[${name}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n")
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY [=[${WORKDIR}]=]")
  if(DEFINED LABEL AND NOT LABEL STREQUAL "")
    string(APPEND script " LABELS [=[${LABEL}]=]")
  endif()
  # The cases' rough time: CTest runs costlier tests first (until it has
  # measured them).
  if(DEFINED COST AND NOT COST STREQUAL "")
    math(EXPR cost "${COST} * ${count_${suite}}")
    string(APPEND script " COST ${cost}")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUT}" "${script}")
