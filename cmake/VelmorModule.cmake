# Shared build rules: every folder is one static library of the sources beside its
# CMakeLists.txt, with its tests in tests/ and its benchmarks in bench/.

include(${CMAKE_CURRENT_LIST_DIR}/VelmorLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelmorUnity.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelmorPch.cmake)

set(VELMOR_WARNINGS -Wall -Wextra)
# Bit-exact float results need the compiler to keep our rounding steps.
set(VELMOR_FP_FLAGS -ffp-contract=off -fno-fast-math)

# Under clang the fuzz targets run on libFuzzer. With VELMOR_FUZZ_COVERAGE every library
# (JUCE too) is compiled with the coverage hooks, so the fuzzer is guided by the branches
# of the code it attacks and not only by those of the fuzz target's own file. The test
# command's sanitizer build is such a build: it runs the tests and the fuzz targets.
set(VELMOR_FUZZ_FLAGS)
if(VELMOR_FUZZ_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMOR_FUZZ_COVERAGE needs clang (libFuzzer)")
  endif()
  set(VELMOR_FUZZ_FLAGS -fsanitize=fuzzer-no-link)
endif()
# Seconds each fuzz target runs from its corpus as a test.
set(VELMOR_FUZZ_SECONDS 15 CACHE STRING "Time each fuzz target runs as a test")
# Builds only the fuzz targets (the coverage build in the test command needs nothing else).
if(NOT TARGET velmor_fuzz_targets)
  add_custom_target(velmor_fuzz_targets)
endif()

# The thread build: every library of ours under ThreadSanitizer (JUCE stays as in the
# normal build; its locks are pthread locks, which the sanitizer sees anyway). It builds
# and runs only the thread tests (velmor_thread_tests, label "threads").
if(VELMOR_TSAN AND NOT TARGET velmor_thread_tests)
  add_custom_target(velmor_thread_tests)
endif()

# The folders whose code does the tests' sample-by-sample work: the effects, the engines,
# the measurements. The sanitizer build compiles their libraries with -O1, which runs that
# work about five times faster than -O0 and costs this code no compile time; the test
# programs and the window, model and framework code stay at -O0, where -O1 would double
# their compile time for little run time.
set(VELMOR_SIGNAL_FOLDERS dsp effects/eq_dynamics effects/amp_drive effects/mod_space engine
  platform/dspfilters standalone/engine tests/support)

function(velmor_apply_flags target)
  target_compile_options(${target} PRIVATE ${VELMOR_WARNINGS} ${VELMOR_FP_FLAGS})
  # One precompiled header serves a library and a program only when both are compiled
  # alike (cmake/VelmorPch.cmake): every target with -pthread (GoogleTest's users get it
  # anyway), programs as position-independent code like the libraries but linked at a
  # fixed address, which also spares the large test programs their start-up relocations.
  target_compile_options(${target} PRIVATE -pthread)
  target_link_options(${target} PRIVATE -pthread)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  # A precompiled header's host is compiled as the target it serves (VELMOR_FLAGS_LIKE).
  get_target_property(like ${target} VELMOR_FLAGS_LIKE)
  if(NOT like)
    set(like ${target})
  endif()
  get_target_property(like_type ${like} TYPE)
  get_target_property(like_dir ${like} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${like_dir})
  set(signal OFF)
  if(VELMOR_SANITIZE AND folder IN_LIST VELMOR_SIGNAL_FOLDERS)
    set(signal ON)
  endif()
  if(signal AND type STREQUAL "STATIC_LIBRARY")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(VELMOR_TSAN)
    # -O1 compiles faster than the tree's -O2 and is what the sanitizer is made for; JUCE,
    # which the thread build leaves uninstrumented, keeps the tree's flags and so the
    # normal build's objects from the compiler cache.
    target_compile_options(${target} PRIVATE -O1)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    # JUCE's release-mode definitions reach every target of the sanitizer build (see
    # platform/juce); our own assertions still hold in it.
    target_compile_options(${target} PRIVATE -UNDEBUG)
  endif()
  # The coverage hooks go into the libraries, which the fuzz targets attack; the test
  # programs' own code needs none. In the signal folders, whose tests run samples through
  # every comparison, only the branch counters: the comparison hooks there (a call each)
  # ran those tests twice as slowly.
  if(VELMOR_FUZZ_FLAGS AND NOT like_type STREQUAL "EXECUTABLE")
    if(signal)
      target_compile_options(${target} PRIVATE -fsanitize-coverage=inline-8bit-counters,pc-table)
    else()
      target_compile_options(${target} PRIVATE ${VELMOR_FUZZ_FLAGS})
    endif()
    target_link_options(${target} PUBLIC ${VELMOR_FUZZ_FLAGS})
  endif()
  velmor_pch_candidate(${target})
endfunction()

# velmor_plugin_library(<target> <file name> <exports map> <sources...>): a loadable
# plug-in library that exports only what its version script names; everything else stays
# local, so no inline or template symbol can clash with the host's or pin the library in
# memory. The caller links what it is made of.
function(velmor_plugin_library target fileName exportsMap)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${fileName}" LINK_DEPENDS ${exportsMap})
  target_link_options(${target} PRIVATE -Wl,--version-script=${exportsMap})
  # clang leaves the sanitizer runtimes' symbols to the host executable.
  if(NOT VELMOR_SANITIZE AND NOT VELMOR_FUZZ_COVERAGE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  velmor_apply_flags(${target})
endfunction()

# The test program's tests (and its listing at build time) run through the desktop launcher.
function(velmor_desktop_tests target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/desktop/on_desktop.sh)
endfunction()

# velmor_module(<name> [DESKTOP_TESTS] [DEPS <targets...>] [SOURCES <extra sources...>]
#               [USES <folders...>] [TESTS_USE <folders...>] [THREAD_TESTS <test sources...>])
# USES: the folders whose headers the library may include; TESTS_USE: further folders its
# tests, benchmarks and fuzz targets may include (see VelmorLayers.cmake).
# DESKTOP_TESTS: the tests put windows on the screen that depend on the pointer or the
# keyboard focus. Each runs through tests/support/desktop/on_desktop.sh: on an X server of
# its own from the pool scripts/test.sh starts (ctest resource "desktop"), or, without the
# pool, one at a time on the display all test programs share under xvfb-run.
# THREAD_TESTS: test sources (of this folder or another) that run host and audio threads
# against each other; the thread build makes them into <name>_thread_tests.
# The library takes every *.cpp of the calling folder; its public headers are the
# folder's *.h, included by path from the repository root ("dsp/frame.h").
function(velmor_module name)
  cmake_parse_arguments(ARG "DESKTOP_TESTS" "" "DEPS;SOURCES;THREAD_TESTS;USES;TESTS_USE" ${ARGN})
  velmor_folder_layer(USES ${ARG_USES} TESTS_USE ${ARG_TESTS_USE})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velmor_apply_flags(${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      velmor_unity_sources(tunits ${name}_tests ${tsrcs})
      add_executable(${name}_tests ${tunits})
      target_link_libraries(${name}_tests PRIVATE ${name} velmor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
      velmor_apply_flags(${name}_tests)
      # The test programs' own code (fixtures, assertions, loops over the libraries' calls)
      # compiles at -O1 in the optimised builds: a third less compile time than -O2, which
      # buys these units no run time that counts. The libraries under test keep -O2.
      target_compile_options(${name}_tests PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
      # The tests' shared helpers (a source with its header beside it: fixtures, renders,
      # measurements) do sample-by-sample work for many tests, so the sanitizer build
      # compiles them at -O1 like the signal libraries (without the -O0 tests' precompiled
      # header, which a unit at another level cannot load).
      if(VELMOR_SANITIZE)
        foreach(tsrc IN LISTS tsrcs)
          velmor_test_helper(helper ${tsrc})
          if(helper)
            set_source_files_properties(${tsrc} TARGET_DIRECTORY ${name}_tests
              PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
          endif()
        endforeach()
      endif()
      # One process per test: the engine has process-wide state (random generator, noise frame).
      set(test_properties)
      if(ARG_DESKTOP_TESTS)
        velmor_desktop_tests(${name}_tests)
        set(test_properties PROPERTIES RESOURCE_GROUPS desktop:1)
      endif()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests ${test_properties})
    endif()
  endif()
  if(VELMOR_TSAN AND ARG_THREAD_TESTS)
    add_executable(${name}_thread_tests ${ARG_THREAD_TESTS})
    target_link_libraries(${name}_thread_tests PRIVATE ${name} velmor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    velmor_apply_flags(${name}_thread_tests)
    add_dependencies(velmor_thread_tests ${name}_thread_tests)
    # One process per test, as in the normal build.
    set(thread_properties LABELS threads ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
    if(ARG_DESKTOP_TESTS)
      velmor_desktop_tests(${name}_thread_tests)
      list(APPEND thread_properties RESOURCE_GROUPS desktop:1)
    endif()
    gtest_discover_tests(${name}_thread_tests DISCOVERY_TIMEOUT 60 TEST_SUFFIX .tsan
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests PROPERTIES ${thread_properties})
  endif()
  # Fuzz targets in fuzz/: libFuzzer under clang, else a replaying driver; either way a
  # bounded run over fuzz/corpus/<target> is part of the tests.
  if(VELMOR_FUZZ_TARGETS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(fsrc IN LISTS fsrcs)
      get_filename_component(fname ${fsrc} NAME_WE)
      set(ftarget ${name}_${fname})
      set(fseeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${fname})
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${ftarget} ${fsrc})
        target_compile_options(${ftarget} PRIVATE -fsanitize=fuzzer)
        target_link_options(${ftarget} PRIVATE -fsanitize=fuzzer)
        set(fwork ${CMAKE_CURRENT_BINARY_DIR}/${ftarget}_corpus)
        file(MAKE_DIRECTORY ${fwork})
        set(fargs -max_total_time=${VELMOR_FUZZ_SECONDS} -timeout=10 ${fwork} ${fseeds})
      else()
        add_executable(${ftarget} ${fsrc} ${PROJECT_SOURCE_DIR}/tests/support/fuzz/fuzz_driver.cpp)
        set(fargs --seconds=${VELMOR_FUZZ_SECONDS} ${fseeds})
      endif()
      target_link_libraries(${ftarget} PRIVATE ${name})
      velmor_apply_flags(${ftarget})
      add_dependencies(velmor_fuzz_targets ${ftarget})
      add_test(NAME ${ftarget} COMMAND ${ftarget} ${fargs})
      set_tests_properties(${ftarget} PROPERTIES TIMEOUT 120 LABELS fuzz)
    endforeach()
  endif()
  if(VELMOR_BENCHMARKS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench)
    file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(bsrcs)
      add_executable(${name}_bench ${bsrcs})
      target_link_libraries(${name}_bench PRIVATE ${name} velmor_testsupport benchmark::benchmark_main)
      velmor_apply_flags(${name}_bench)
    endif()
  endif()
endfunction()

# velmor_generator_check(<name> COMMAND <program> <args...> OUTPUTS <written>=<committed>...)
# A test, <name>.generatorOutputIsCommitted, that runs a generator whose output is committed
# into a scratch folder and compares: @SCRATCH@ in the arguments is that folder, each
# <written> a path below it and <committed> the file or folder of the tree it must equal.
# NUMERIC: the generator computes with numpy, so its numbers may differ from the committed
# ones by float rounding from machine to machine; they are compared within it.
function(velmor_generator_check name)
  cmake_parse_arguments(ARG "NUMERIC" "" "COMMAND;OUTPUTS" ${ARGN})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_generated)
  list(JOIN ARG_COMMAND "|" command)
  list(JOIN ARG_OUTPUTS "|" outputs)
  set(numeric)
  if(ARG_NUMERIC)
    set(numeric -DNUMERIC=${VELMOR_NUMERIC_PYTHON})
  endif()
  add_test(NAME ${name}.generatorOutputIsCommitted
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch} "-DCOMMAND=${command}" "-DOUTPUTS=${outputs}" ${numeric}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_generated.cmake)
  set_tests_properties(${name}.generatorOutputIsCommitted PROPERTIES LABELS tree TIMEOUT 600)
endfunction()

# Debian's python3 with numpy and scipy runs the numeric generators (a python3 found first
# on PATH may lack them).
find_program(VELMOR_NUMERIC_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
