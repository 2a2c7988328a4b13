# Embeds the four stored spring impulse responses (tools/gen_spring_ir) into the library.
# The binary is assembled into an object with .incbin; its hash is part of the generated
# source, so a changed table never comes back from the compiler cache.
set(VELMOR_SPRING_IR ${CMAKE_CURRENT_SOURCE_DIR}/data/spring_ir.bin)
file(SHA256 ${VELMOR_SPRING_IR} VELMOR_SPRING_IR_SHA256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMOR_SPRING_IR})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/spring_ir_embed.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/spring_ir_embed.cpp @ONLY)
target_sources(velmor_mod_space PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/spring_ir_embed.cpp)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/spring_ir_embed.cpp PROPERTIES
  OBJECT_DEPENDS ${VELMOR_SPRING_IR})
