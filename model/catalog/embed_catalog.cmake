# Writes the catalog XML as a byte array into a C++ source (cmake -P).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from catalog.xml; do not edit.\n#include <cstddef>\n\nnamespace rk {\nextern const unsigned char kEmbeddedCatalogXml[];\nextern const std::size_t kEmbeddedCatalogXmlSize;\nconst unsigned char kEmbeddedCatalogXml[] = {\n${bytes}0x00};\nconst std::size_t kEmbeddedCatalogXmlSize = ${size};\n}  // namespace rk\n")
