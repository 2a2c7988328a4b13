# Writes the C++ source that embeds the skin's pictures and fonts (assembler .incbin, so
# the bytes are not turned into text) and registers them with the view toolkit.
# -DSKIN_DIR=<folder of PNG files> -DFONT_SANS= -DFONT_BOLD= -DFONT_NARROW= -DOUT=<file>
# [-DFONT_ITALIC=] [-DSYMBOL=<prefix of the byte symbols>] [-DREGISTER=<registering function>]
if(NOT DEFINED SYMBOL)
  set(SYMBOL velmor_skin)
endif()
if(NOT DEFINED REGISTER)
  set(REGISTER registerVelmorSkin)
endif()
file(GLOB pictures ${SKIN_DIR}/*.png)
list(SORT pictures)
set(fonts "Velmor Sans|${FONT_SANS}" "Velmor Sans Bold|${FONT_BOLD}" "Velmor Narrow|${FONT_NARROW}")
if(FONT_ITALIC)
  list(APPEND fonts "Velmor Sans Italic|${FONT_ITALIC}")
endif()
set(asm "")
set(decls "")
set(rows "")
set(fontRows "")
set(i 0)
foreach(path IN LISTS pictures)
  get_filename_component(name ${path} NAME)
  # The compiler cache does not see .incbin inputs: their digests make a changed file a
  # changed source.
  file(MD5 ${path} digest)
  string(APPEND decls "// ${name} ${digest}\n")
  string(APPEND asm "  \".balign 16\\n.global ${SYMBOL}_${i}\\n${SYMBOL}_${i}:\\n.incbin \\\"${path}\\\"\\n.global ${SYMBOL}_${i}_end\\n${SYMBOL}_${i}_end:\\n\"\n")
  string(APPEND decls "extern \"C\" const unsigned char ${SYMBOL}_${i}[], ${SYMBOL}_${i}_end[];\n")
  string(APPEND rows "      {\"${name}\", 0, ${SYMBOL}_${i}, static_cast<size_t>(${SYMBOL}_${i}_end - ${SYMBOL}_${i})},\n")
  math(EXPR i "${i} + 1")
endforeach()
set(count ${i})
foreach(entry IN LISTS fonts)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 family)
  list(GET parts 1 path)
  if(EXISTS "${path}")
    file(MD5 ${path} digest)
    string(APPEND decls "// ${family} ${digest}\n")
    string(APPEND asm "  \".balign 16\\n.global ${SYMBOL}_${i}\\n${SYMBOL}_${i}:\\n.incbin \\\"${path}\\\"\\n.global ${SYMBOL}_${i}_end\\n${SYMBOL}_${i}_end:\\n\"\n")
    string(APPEND decls "extern \"C\" const unsigned char ${SYMBOL}_${i}[], ${SYMBOL}_${i}_end[];\n")
    string(APPEND fontRows "    VSTGUI::registerFontData(\"${family}\", ${SYMBOL}_${i}, static_cast<size_t>(${SYMBOL}_${i}_end - ${SYMBOL}_${i}));\n")
    math(EXPR i "${i} + 1")
  endif()
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from the skin folder by embed_skin.cmake; do not edit.
#include <cstddef>

#include \"platform/vstgui/bitmap.h\"
#include \"platform/vstgui/draw_context.h\"

asm(\".pushsection .rodata\\n\"
${asm}  \".popsection\\n\");
${decls}
void ${REGISTER}() {
  static const VSTGUI::CResourceEntry pictures[] = {
${rows}  };
  static const bool once = [] {
    VSTGUI::registerResourceTable(pictures, ${count});
${fontRows}    return true;
  }();
  (void)once;
}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
