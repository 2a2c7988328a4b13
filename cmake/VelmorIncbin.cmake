# Generated sources embed files with the assembler's .incbin. They name a file of the
# project relative to the folder the compiler runs in, so that the generated source, and
# with it the compiler cache's key, is the same in a clone in any other folder.
include_guard(GLOBAL)

# velmor_incbin_dir(<var>): the folder the compiles of this directory's targets run in.
function(velmor_incbin_dir var)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(${var} ${CMAKE_BINARY_DIR} PARENT_SCOPE)
  else()  # the Makefile generators compile in the target's own build folder
    set(${var} ${CMAKE_CURRENT_BINARY_DIR} PARENT_SCOPE)
  endif()
endfunction()

# velmor_incbin_path(<var> <file> [<compile folder>]): <file> as .incbin names it; the
# compile folder defaults to velmor_incbin_dir's (a script run by cmake -P passes it).
function(velmor_incbin_path var file)
  if(ARGC GREATER 2)
    set(dir ${ARGV2})
  else()
    velmor_incbin_dir(dir)
  endif()
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${dir} OUTPUT_VARIABLE relative)
  set(${var} ${relative} PARENT_SCOPE)
endfunction()
