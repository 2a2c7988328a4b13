# Shared build rules: every folder is one static library of the sources beside its
# CMakeLists.txt, with its tests in tests/ and its benchmarks in bench/.

set(VELMOR_WARNINGS -Wall -Wextra)
# Bit-exact float results need the compiler to keep our rounding steps.
set(VELMOR_FP_FLAGS -ffp-contract=off -fno-fast-math)

function(velmor_apply_flags target)
  target_compile_options(${target} PRIVATE ${VELMOR_WARNINGS} ${VELMOR_FP_FLAGS})
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# velmor_module(<name> [DEPS <targets...>] [SOURCES <extra sources...>])
# The library takes every *.cpp of the calling folder; its public headers are the
# folder's *.h, included by path from the repository root ("engine/dsp/frame.h").
function(velmor_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velmor_apply_flags(${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} velmor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
      velmor_apply_flags(${name}_tests)
      # One process per test: the engine has process-wide state (random generator, noise frame).
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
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
