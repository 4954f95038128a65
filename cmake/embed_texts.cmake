# cmake -DOUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> "-DFILES=<file;...>" "-DFUNCS=<name;...>"
#   -P embed_texts.cmake
# Writes a C++ source that holds every text file as bytes and defines, for each, a function of
# that name in that namespace answering the text as a std::string_view.
set(body "// Generated at build time from the text files it embeds.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n")
list(LENGTH FILES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET FILES ${i} f)
  list(GET FUNCS ${i} fn)
  file(READ ${f} hex HEX)
  file(SIZE ${f} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "static const unsigned char text_${i}[${size} + 1] = {\n${bytes}0};\n\n")
  string(APPEND body "std::string_view ${fn}() { return std::string_view(reinterpret_cast<const char*>(text_${i}), ${size}); }\n\n")
endforeach()
string(APPEND body "}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
