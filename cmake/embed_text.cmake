# cmake -DIN=<text file> -DOUT=<file.cpp> -DSYMBOL=<a::b::name> -DHEADER=<header> -P embed_text.cmake
# Writes a C++ source defining `std::string_view SYMBOL()` over the file's bytes, which live for
# the whole process; HEADER declares the function.
file(READ ${IN} hex HEX)
file(SIZE ${IN} size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(name ${IN} NAME)
set(body "// Generated at build time from ${name}.\n#include \"${HEADER}\"\n\n")
string(APPEND body "namespace {\nconst unsigned char kBytes[${size} + 1] = {\n${bytes}0};\n}  // namespace\n\n")
string(APPEND body "std::string_view ${SYMBOL}() {\n  return {reinterpret_cast<const char*>(kBytes), ${size}};\n}\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
