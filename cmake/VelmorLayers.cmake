# The folders are layers, and each states in its CMakeLists.txt the folders it may include
# from. At the end of the configure step cmake/check_layers.cmake reads every
# `#include "..."` of the tree and fails on one that crosses a stated dependency, or on
# stated dependencies that run in a circle; the same check runs as a test, so an edit
# that adds a crossing fails the tests without a new configure.

# velmor_layer(<folder> [USES <folders...>] [TESTS_USE <folders...>])
# <folder> is relative to the repository root. Its files are every C/C++ source below it
# that no deeper layer owns. Library files (everything outside tests/, bench/, fuzz/,
# testplug/, testapp/ and testing/) may include the folder's own files and those of the
# USES folders; test files may include these, tests/support and the TESTS_USE folders.
function(velmor_layer folder)
  cmake_parse_arguments(ARG "" "" "USES;TESTS_USE" ${ARGN})
  get_property(known GLOBAL PROPERTY VELMOR_LAYERS)
  if(folder IN_LIST known)
    message(FATAL_ERROR "The layer ${folder} states its dependencies twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMOR_LAYERS ${folder})
  string(MAKE_C_IDENTIFIER "${folder}" id)
  set_property(GLOBAL PROPERTY VELMOR_LAYER_USES_${id} ${ARG_USES})
  set_property(GLOBAL PROPERTY VELMOR_LAYER_TESTS_USE_${id} ${ARG_TESTS_USE})
endfunction()

# The calling folder as a layer.
function(velmor_folder_layer)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  velmor_layer(${folder} ${ARGN})
endfunction()

# Writes the stated layers for the check, runs it (a crossing fails the configure step)
# and adds it as a test.
function(velmor_check_layers)
  get_property(layers GLOBAL PROPERTY VELMOR_LAYERS)
  set(text "# Written by cmake/VelmorLayers.cmake at configure time.\nset(VELMOR_LAYERS \"${layers}\")\n")
  foreach(layer IN LISTS layers)
    string(MAKE_C_IDENTIFIER "${layer}" id)
    get_property(uses GLOBAL PROPERTY VELMOR_LAYER_USES_${id})
    get_property(tests GLOBAL PROPERTY VELMOR_LAYER_TESTS_USE_${id})
    string(APPEND text "set(VELMOR_LAYER_USES_${id} \"${uses}\")\nset(VELMOR_LAYER_TESTS_USE_${id} \"${tests}\")\n")
  endforeach()
  set(layers_file ${CMAKE_BINARY_DIR}/velmor_layers.cmake)
  file(CONFIGURE OUTPUT ${layers_file} CONTENT "${text}")
  set(check ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLAYERS_FILE=${layers_file}
    -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The layer check failed:\n${out}")
  endif()
  add_test(NAME Layers.includesFollowTheStatedDependencies COMMAND ${check})
  # The check itself, on two small trees: one with a crossing include, one with a circle.
  set(fixtures ${PROJECT_SOURCE_DIR}/cmake/tests)
  add_test(NAME Layers.anIncludeThatCrossesIsNamed
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/crossing -DLAYERS_FILE=${fixtures}/crossing/layers.cmake
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(Layers.anIncludeThatCrossesIsNamed PROPERTIES
    PASS_REGULAR_EXPRESSION "low/base.cpp includes high/top.h, but low does not state high"
    FAIL_REGULAR_EXPRESSION "base_test|base.h,")
  add_test(NAME Layers.aCircleOfStatedDependenciesIsNamed
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/circle -DLAYERS_FILE=${fixtures}/circle/layers.cmake
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(Layers.aCircleOfStatedDependenciesIsNamed PROPERTIES
    PASS_REGULAR_EXPRESSION "run in a circle: a -> b -> a")
  # Checks of the committed tree, not of compiled code: the sanitizer builds leave them out.
  set_tests_properties(Layers.includesFollowTheStatedDependencies Layers.anIncludeThatCrossesIsNamed
    Layers.aCircleOfStatedDependenciesIsNamed PROPERTIES LABELS tree)
endfunction()
