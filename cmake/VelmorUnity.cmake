# Test programs compile their sources in batches: most of a test file's compile time goes
# into the headers it shares with its neighbours (gtest, JUCE, the effect toolbox) and the
# inline code they make, so one unit for several files does that work once.
#
# Each file of a batch is included inside a namespace of its own, after every header the
# batch's files include, so the files' own helpers (anonymous namespaces, using
# directives, constants of the same name) never meet. A file that cannot stand inside a
# namespace stays a unit of its own: one with a header of the same name beside it (it
# defines that header's members), or one that defines a macro, declares something extern
# "C", specialises in std or includes conditionally.
option(VELMOR_UNITY_TESTS "Compile the test programs' sources in batches (off: one unit per file)" ON)
set(VELMOR_UNITY_BATCH 8 CACHE STRING "Test sources per batch")

# velmor_test_helper(<out> <source>): whether a test source is a helper the folder's tests
# share (fixtures, renders, measurements), known by a header of the same name beside it.
function(velmor_test_helper out src)
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(stem ${src} NAME_WE)
  if(EXISTS ${dir}/${stem}.h)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(velmor_unity_sources out target)
  if(NOT VELMOR_UNITY_TESTS)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(alone "")
  set(batched "")
  foreach(src IN LISTS ARGN)
    velmor_test_helper(helper ${src})
    file(READ ${src} text)
    if(helper
       OR text MATCHES "\n[ \t]*#[ \t]*(define|if|ifdef|ifndef)[ \t]"
       OR text MATCHES "extern \"C\""
       OR text MATCHES "namespace std[ \t\n]*{"
       OR text MATCHES "(^|\n)int main\\(")
      list(APPEND alone ${src})
    else()
      list(APPEND batched ${src})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(units ${alone})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(index 0)
  set(batch 0)
  set(heads "")
  set(bodies "")
  foreach(src IN LISTS batched)
    get_filename_component(dir ${src} DIRECTORY)
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include[ \t]")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      # A header beside the file, named without its folder, is named from the root here.
      if(line MATCHES "\"([^\"]+)\"")
        set(named ${CMAKE_MATCH_1})
        if(EXISTS ${dir}/${named})
          file(RELATIVE_PATH beside ${PROJECT_SOURCE_DIR} ${dir}/${named})
          set(line "#include \"${beside}\"")
        endif()
      endif()
      if(NOT line IN_LIST heads)
        list(APPEND heads "${line}")
      endif()
    endforeach()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND bodies "namespace velmor_unit_${index} {\n#include \"${rel}\"\n}  // namespace velmor_unit_${index}\n")
    math(EXPR index "${index} + 1")
    math(EXPR full "${index} % ${VELMOR_UNITY_BATCH}")
    if(full EQUAL 0 OR index EQUAL count)
      list(JOIN heads "\n" head_text)
      set(unit ${folder}/batch_${batch}.cpp)
      set(text "// Made by the build (cmake/VelmorUnity.cmake): test sources compiled as one unit.\n${head_text}\n\n${bodies}")
      # Rewritten only when it changes, so a configure run does not rebuild the batch.
      if(EXISTS ${unit})
        file(READ ${unit} old)
      else()
        set(old "")
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${unit} "${text}")
      endif()
      # GCC takes the included files for headers and would warn of every test class whose
      # fixture sits in the file's anonymous namespace.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      list(APPEND units ${unit})
      math(EXPR batch "${batch} + 1")
      set(heads "")
      set(bodies "")
    endif()
  endforeach()
  # The batches depend on their files' contents, which the build tracks through the
  # includes; a new or removed file changes the glob and so the configure step.
  set(${out} ${units} PARENT_SCOPE)
endfunction()
