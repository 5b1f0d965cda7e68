# Runs the text renderer's benchmark briefly with XDG_RUNTIME_DIR pointing at an empty folder, as a user's
# session would: the benchmark must start the library and print its ratio, and must leave no window lock in that
# folder. A lock there is shared with every library program of the user, and while any of them runs the
# benchmark's start-up would take it for a second copy of itself and stop.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=ZARV_TEST_RUNTIME_DIR "XDG_RUNTIME_DIR=${FOLDER}"
          "${BENCH}" --benchmark_min_time=0.01
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(GLOB locks "${FOLDER}/zarv-window-*")
file(REMOVE_RECURSE "${FOLDER}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "ratio: ")
  message(FATAL_ERROR "the benchmark did not run both sides (exit ${rc}):\n${out}\n${err}")
endif()
if(locks)
  message(FATAL_ERROR "the benchmark kept its window lock in the user's runtime folder: ${locks}")
endif()
