# cmake -DSCRATCH=<folder> -DCOMMAND=<program|arg|...> -DOUTPUTS=<written=committed|...>
#       -P check_generated.cmake
# Runs a generator into an empty scratch folder and fails unless what it writes equals the
# committed files byte for byte. In the command, @SCRATCH@ stands for the scratch folder.
# Each output pairs a path below the scratch folder with the committed file or folder it
# must equal; for a folder, the generated files and the committed files of the same kinds
# (extensions) must be the same set. With -DNUMERIC=<python>, a file whose bytes differ
# may still match number by number within the float rounding that machines differ by
# (compare_numeric.py beside this file).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "@SCRATCH@" "${SCRATCH}" command "${command}")
# A test leaves the checkout as it found it: Python generators write no byte-code caches
# beside their modules.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${command}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The generator failed (${result}):\n${command}\n${out}")
endif()

set(faults "")
function(compare written committed)
  if(NOT EXISTS ${written})
    string(APPEND faults "the generator wrote no ${written}\n")
  elseif(NOT EXISTS ${committed})
    string(APPEND faults "${committed} is not committed\n")
  else()
    file(SHA256 ${written} a)
    file(SHA256 ${committed} b)
    if(NOT a STREQUAL b AND NUMERIC)
      execute_process(COMMAND ${NUMERIC} ${CMAKE_CURRENT_LIST_DIR}/compare_numeric.py ${written} ${committed}
        RESULT_VARIABLE same ERROR_VARIABLE why)
      if(same EQUAL 0)
        set(a ${b})
      else()
        string(APPEND faults "${why}")
      endif()
    endif()
    if(NOT a STREQUAL b)
      string(APPEND faults "${committed} differs from what the generator writes (${written})\n")
    endif()
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" outputs "${OUTPUTS}")
foreach(pair IN LISTS outputs)
  string(REGEX REPLACE "=.*" "" written "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" committed "${pair}")
  set(written ${SCRATCH}/${written})
  if(IS_DIRECTORY ${written})
    file(GLOB made RELATIVE ${written} ${written}/*)
    set(kinds "")
    foreach(name IN LISTS made)
      get_filename_component(ext ${name} LAST_EXT)
      list(APPEND kinds ${ext})
      compare(${written}/${name} ${committed}/${name})
    endforeach()
    list(REMOVE_DUPLICATES kinds)
    foreach(ext IN LISTS kinds)
      file(GLOB kept RELATIVE ${committed} ${committed}/*${ext})
      foreach(name IN LISTS kept)
        if(NOT name IN_LIST made)
          string(APPEND faults "${committed}/${name} is committed but the generator no longer writes it\n")
        endif()
      endforeach()
    endforeach()
  else()
    compare(${written} ${committed})
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}Run the generator again and commit its output.")
endif()
