# Writes the CTest file that registers the tests of a GoogleTest program (run
# after each link): one test per suite, whose cases run in one process
# (starting a sanitized program and its leak check at exit cost more than most
# cases, and a suite's cases share their fixture anyway); in a program given a
# COST, one test per case: those cases wait on runs in real time, tens of
# seconds each, and a suite of them in one process was the last test of every
# stage, running alone.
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
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND suites "${current}")
    set(cases_${current} "")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT current STREQUAL "")
    list(APPEND cases_${current} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
# add_test for `name` running the cases `filter`, each of which gets the
# program's TIMEOUT and COST.
function(add_one name filter count)
  math(EXPR timeout "${TIMEOUT} * ${count}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  string(APPEND script "add_test([=[${name}]=] [=[${EXE}]=] [=[--gtest_filter=${filter}]=])\n")
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY [=[${WORKDIR}]=]")
  if(DEFINED LABEL AND NOT LABEL STREQUAL "")
    string(APPEND script " LABELS [=[${LABEL}]=]")
  endif()
  # The cases' rough time: CTest runs costlier tests first (until it has
  # measured them).
  if(DEFINED COST AND NOT COST STREQUAL "")
    math(EXPR cost "${COST} * ${count}")
    string(APPEND script " COST ${cost}")
  endif()
  string(APPEND script ")\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(suite MATCHES "^DISABLED_" OR count EQUAL 0)
    continue()
  endif()
  if(DEFINED COST AND NOT COST STREQUAL "")
    foreach(case IN LISTS cases_${suite})
      if(NOT case MATCHES "^DISABLED_")
        add_one("${PROGRAM}.${suite}.${case}" "${suite}.${case}" 1)
      endif()
    endforeach()
  else()
    # Each case keeps the time it had alone; a suite gets their sum, within reason.
    add_one("${PROGRAM}.${suite}" "${suite}.*" ${count})
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
