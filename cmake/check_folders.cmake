# The folders the root lists must each hold a CMakeLists.txt: a typo or a folder that went
# away would otherwise drop a layer and its tests without a word. Included by the root
# CMakeLists.txt; run as a script (-DSOURCE_DIR=... -DFOLDERS=a|b -P) by its test.
function(velmor_require_folders source_dir)
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${source_dir}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${folder}/CMakeLists.txt is missing: every listed folder is a layer to build")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FOLDERS)
  string(REPLACE "|" ";" folders "${FOLDERS}")
  velmor_require_folders(${SOURCE_DIR} ${folders})
endif()
