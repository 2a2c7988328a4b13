# Writes the C++ source that embeds the skin's pictures and fonts (assembler .incbin, so
# the bytes are not turned into text) and registers them with the view toolkit.
# -DSKIN_DIR=<folder of PNG files> -DFONT_SANS= -DFONT_BOLD= -DFONT_NARROW= -DOUT=<file>
file(GLOB pictures ${SKIN_DIR}/*.png)
list(SORT pictures)
set(fonts "Velmor Sans|${FONT_SANS}" "Velmor Sans Bold|${FONT_BOLD}" "Velmor Narrow|${FONT_NARROW}")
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
  string(APPEND asm "  \".balign 16\\n.global velmor_skin_${i}\\nvelmor_skin_${i}:\\n.incbin \\\"${path}\\\"\\n.global velmor_skin_${i}_end\\nvelmor_skin_${i}_end:\\n\"\n")
  string(APPEND decls "extern \"C\" const unsigned char velmor_skin_${i}[], velmor_skin_${i}_end[];\n")
  string(APPEND rows "      {\"${name}\", 0, velmor_skin_${i}, static_cast<size_t>(velmor_skin_${i}_end - velmor_skin_${i})},\n")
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
    string(APPEND asm "  \".balign 16\\n.global velmor_skin_${i}\\nvelmor_skin_${i}:\\n.incbin \\\"${path}\\\"\\n.global velmor_skin_${i}_end\\nvelmor_skin_${i}_end:\\n\"\n")
    string(APPEND decls "extern \"C\" const unsigned char velmor_skin_${i}[], velmor_skin_${i}_end[];\n")
    string(APPEND fontRows "    VSTGUI::registerFontData(\"${family}\", velmor_skin_${i}, static_cast<size_t>(velmor_skin_${i}_end - velmor_skin_${i}));\n")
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
void registerVelmorSkin() {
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
