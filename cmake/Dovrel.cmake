# dovrel_tests(<library> [SOURCES files...] [LIBS libs...] [ENV vars...])
# One test executable per source file in <dir>/tests (or the files given), linked with the
# library under test and GoogleTest; every TEST of it becomes a CTest entry, found when the
# tests run rather than at build time. Each test gets a private run directory through
# DOVREL_TEST_TMP (the fixtures make their own directories below it).
# Test code is built at -O1 whatever the build type: it checks the programs, which keep their
# own optimisation, and at -O3 it took half the build. The sanitizer build takes -O0
# (DOVREL_TEST_OPTIMIZE): there the instrumented test files took four times as long at -O1, and
# unoptimised code keeps every check the sanitizers put in. GoogleTest and the standard headers
# every test file uses are parsed once, into a header precompiled for all of them.
set(DOVREL_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation of the test files")
set(DOVREL_TEST_OPTIONS ${DOVREL_TEST_OPTIMIZE} -fPIC)
# The header is built by a program of its own, with the position-independent code that the GUI
# layer's Qt asks of its users given to every test alike, so that all of them can use it.
add_executable(dovrel_test_pch ${PROJECT_SOURCE_DIR}/platform/testsupport/pch/test_pch.cpp)
set_target_properties(dovrel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(dovrel_test_pch PRIVATE GTest::gtest)
target_compile_options(dovrel_test_pch PRIVATE ${DOVREL_TEST_OPTIONS})
target_precompile_headers(dovrel_test_pch PRIVATE
  <gtest/gtest.h> <cstdint> <cstring> <functional> <map> <memory> <set> <string> <vector>)

# The costs ctest orders a run by when it has no timings of its own (a fresh tree): the tests
# that run alone first, while nothing else runs (a slot is not held idle for them later), then
# the long ones, the others after them.
set(DOVREL_SERIAL_TEST_COST 1000)
set(DOVREL_LONG_TEST_COST 100)

function(dovrel_tests library)
  # SERIAL: test files whose tests run with no other test beside them (they signal programs
  # by name, as the launcher does at shutdown).
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;SERIAL" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  endif()
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${library}_${name})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${library} ${T_LIBS} GTest::gtest GTest::gtest_main)
    set_target_properties(${exe} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${exe} PRIVATE ${DOVREL_TEST_OPTIONS})
    target_precompile_headers(${exe} REUSE_FROM dovrel_test_pch)
    target_compile_definitions(${exe} PRIVATE
      DOVREL_BIN_DIR="${DOVREL_BIN_DIR}"
      DOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(serial FALSE)
    if(name IN_LIST T_SERIAL)
      set(serial TRUE)
    endif()
    # A fuzz test runs hundreds of inputs, each under a hang alarm of its own: its whole run
    # gets the long limit (in the sanitizer build one of them takes minutes).
    # The long ones start first (ctest runs the costlier first), so that none of them is left to
    # run alone at the end of a fresh tree's run, which has no timings of its own yet.
    set(timeout ${DOVREL_TEST_TIMEOUT})
    set(cost 0)
    if(name MATCHES "_fuzz_test$")
      set(timeout ${DOVREL_LONG_TEST_TIMEOUT})
      set(cost ${DOVREL_LONG_TEST_COST})
    endif()
    if(serial)
      set(cost ${DOVREL_SERIAL_TEST_COST})
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}" TIMEOUT ${timeout} RUN_SERIAL ${serial}
                 COST ${cost})
  endforeach()
endfunction()

# dovrel_module(<library> [LIBS libs...]): a library of every .cpp file in <dir>/src.
function(dovrel_module library)
  cmake_parse_arguments(M "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${library} STATIC ${srcs})
    target_link_libraries(${library} PUBLIC ${M_LIBS})
  else()
    add_library(${library} INTERFACE)
    target_link_libraries(${library} INTERFACE ${M_LIBS})
  endif()
endfunction()

# dovrel_screenshot(<name> <program target> [ARGS args...] [ENV vars...])
# Adds to the `screenshots` target a run of <program target> that renders a window of the suite
# headless and writes <build>/screenshots/<name>.png; the program gets the PNG's path as its last
# argument. The program does the rendering itself (platform/gui/testing.h).
add_custom_target(screenshots)
function(dovrel_screenshot name program)
  cmake_parse_arguments(S "" "" "ARGS;ENV" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/screenshots/${name}.png)
  add_custom_target(screenshot_${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/screenshots
            ${PROJECT_BINARY_DIR}/xdg-runtime
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/xdg-runtime ${S_ENV}
            $<TARGET_FILE:${program}> ${S_ARGS} ${out}
    DEPENDS ${program}
    COMMENT "Rendering ${name} to ${out}")
  add_dependencies(screenshots screenshot_${name})
endfunction()
