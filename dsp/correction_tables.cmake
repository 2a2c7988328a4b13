# Embeds the fitted correction tables into velmor_dsp. The binary is assembled into an
# object with .incbin; its hash is part of the generated source, so a changed table
# never comes back from the compiler cache.
set(VELMOR_CORRECTION_TABLES ${CMAKE_CURRENT_SOURCE_DIR}/data/correction_tables.bin)
file(SHA256 ${VELMOR_CORRECTION_TABLES} VELMOR_CORRECTION_TABLES_SHA256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMOR_CORRECTION_TABLES})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/correction_tables_embed.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/correction_tables_embed.cpp @ONLY)
target_sources(velmor_dsp PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/correction_tables_embed.cpp)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/correction_tables_embed.cpp PROPERTIES
  OBJECT_DEPENDS ${VELMOR_CORRECTION_TABLES})
