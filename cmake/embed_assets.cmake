# cmake -DOUT=<file.c> -DFILES=<file;file;...> -P embed_assets.cmake
# Writes a C source holding every file as a byte array and the table `lx_assets` naming each by
# its file name, in the order given.
set(body "/* Generated at build time from the module's asset files. */\n#include \"community/lorvex/lorvex_assets.h\"\n\n")
set(table "")
set(i 0)
foreach(f IN LISTS FILES)
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  file(SIZE ${f} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "static const uint8_t asset_${i}[${size} + 1] = {\n${bytes}0};\n\n")
  string(APPEND table "  {\"${name}\", asset_${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "const LxAsset lx_assets[] = {\n${table}};\nconst uint32_t lx_asset_count = ${i};\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
