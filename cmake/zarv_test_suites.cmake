# Run by CTest before the tests (the test folder's TEST_INCLUDE_FILES): adds one test per GoogleTest suite of a
# test binary, which runs that suite's cases in one process. A process of ours costs about a fifth of a second of
# processor time before its first case (the dynamic loader maps and binds some 190 shared libraries), which over
# the tree's three thousand cases was minutes of CI's time on two cores; a suite's cases share a fixture and are
# written to run in turn. The suite list is read from the binary (--gtest_list_tests) and kept beside it until
# the binary changes.
#
# Set by the including file: ZARV_SUITES_BINARY, ZARV_SUITES_LIST (the kept list), ZARV_SUITES_SERIAL (suites to
# run with nothing beside them), ZARV_SUITES_LONG (suites to start first), ZARV_SUITES_WORKING_DIRECTORY.
if(NOT EXISTS "${ZARV_SUITES_BINARY}")
  get_filename_component(missing "${ZARV_SUITES_BINARY}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${ZARV_SUITES_LIST}" OR "${ZARV_SUITES_BINARY}" IS_NEWER_THAN "${ZARV_SUITES_LIST}")
  execute_process(COMMAND "${ZARV_SUITES_BINARY}" --gtest_list_tests
                  WORKING_DIRECTORY "${ZARV_SUITES_WORKING_DIRECTORY}" TIMEOUT 60
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ZARV_SUITES_BINARY} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(cases 0)
  # A suite line is "Name." (with "  # TypeParam = ..." after typed suites); its cases follow, indented.
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      if(suite)
        string(APPEND script "${suite} ${cases}\n")
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
    elseif(line MATCHES "^  [^ ]" AND suite)
      if(NOT line MATCHES "^  DISABLED_")
        math(EXPR cases "${cases} + 1")
      endif()
    endif()
  endforeach()
  if(suite)
    string(APPEND script "${suite} ${cases}\n")
  endif()
  file(WRITE "${ZARV_SUITES_LIST}" "${script}")
endif()

file(STRINGS "${ZARV_SUITES_LIST}" suites)
foreach(entry IN LISTS suites)
  string(REPLACE " " ";" entry "${entry}")
  list(GET entry 0 suite)
  list(GET entry 1 cases)
  # A suite of disabled cases only, or a disabled suite, runs nothing.
  if(cases EQUAL 0 OR suite MATCHES "^DISABLED_|/DISABLED_")
    continue()
  endif()
  add_test("${suite}" "${ZARV_SUITES_BINARY}" "--gtest_filter=${suite}.*")
  # Five minutes a case, as when each ran alone, up to half an hour a suite.
  math(EXPR timeout "${cases} * 300")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  # A suite passes when its process does: a case that skips itself (GTEST_SKIP) passes with it. A rule that read
  # the output for skips would also pass a suite whose other cases failed.
  set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${ZARV_SUITES_WORKING_DIRECTORY}" TIMEOUT ${timeout})
  if(suite IN_LIST ZARV_SUITES_SERIAL)
    set_tests_properties("${suite}" PROPERTIES RUN_SERIAL TRUE)
  endif()
  # A fresh tree has no times from an earlier run, so CTest would start the suites in the order of their binaries,
  # and the longest (the scene game's four renderers, several minutes) ran last, alone, on a two-core machine. The
  # long ones start first.
  if(suite IN_LIST ZARV_SUITES_LONG)
    set_tests_properties("${suite}" PROPERTIES COST 1000)
  endif()
endforeach()
