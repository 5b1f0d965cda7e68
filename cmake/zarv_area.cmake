include(${CMAKE_CURRENT_LIST_DIR}/zarv_area_order.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zarv_area_alone.cmake)

# One static library per area, built from every source below the area's folder, so that new modules join
# their area without edits here.
set(ZARV_WARNINGS -Wall -Wextra)

function(zarv_area_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  zarv_record_area(${name} ${dir} "${ARG_DEPS}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT srcs)
    # An area without code yet is an interface target, so that dependants link it already.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZARV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_SYSTEM})
  if(ZARV_AREA_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARV_AREA_BATCH})
    foreach(src ${srcs})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST ZARV_AREA_ALONE)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# One GoogleTest binary per test folder; CTest runs each of its suites as a test of its own, in a process of its own
# (cmake/zarv_test_suites.cmake). SERIAL names suites whose cases measure real time (an audio device's output, say):
# CTest runs each of them with nothing else beside it, so that a machine loaded by the other tests does not starve
# them. Suite names are unique across the binaries: each names a CTest test.
function(zarv_test_binary name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;SERIAL" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/headless_environment.cpp)
  target_compile_options(${name} PRIVATE ${ZARV_WARNINGS})
  # The code under test keeps its optimisation; the tests' own code (GoogleTest's macros, fixtures, tables of
  # cases) compiles a third faster at -O1, and it is most of the build's time.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  # Test files share GoogleTest's and the areas' headers: compiling them in batches parses those once a batch,
  # which takes about two thirds off the tests' compile time. A file whose helpers clash with another's in its
  # batch is listed in tests/CMakeLists.txt to compile alone.
  if(ZARV_TEST_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARV_TEST_BATCH})
    # GCC takes a batched file for a header and warns of test fixtures in anonymous namespaces, which are right in
    # a source file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # SDL for the environment's hint (tests/headless_environment.cpp).
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
                        PkgConfig::SDL2)
  target_compile_definitions(${name} PRIVATE
    ZARV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZARV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"# CTest reads this file without the project's policies: these hold for it alone.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)
set(ZARV_SUITES_BINARY \"$<TARGET_FILE:${name}>\")
set(ZARV_SUITES_LIST \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt\")
set(ZARV_SUITES_SERIAL \"${ARG_SERIAL}\")
set(ZARV_SUITES_LONG \"${ZARV_LONG_SUITES}\")
set(ZARV_SUITES_WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/zarv_test_suites.cmake\")
cmake_policy(POP)
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
