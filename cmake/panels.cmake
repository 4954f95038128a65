# The panels: the toolkit layer over Dear ImGui (panels/ui), value formats, widgets, the community
# panel. Debian ships Dear ImGui 1.86 as one static archive (libimgui.a, built position
# independent) holding the core, the FreeType rasteriser and the OpenGL 3 back end. Headless
# frames touch no GPU; only the offscreen renderer (panels/ui/offscreen) calls EGL and OpenGL.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Offscreen frames: EGL (surfaceless Mesa) and the GL entry points of libOpenGL (glvnd).
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

kst_layer(kst_panels panels)
target_link_libraries(kst_panels PUBLIC kst_engine PkgConfig::IMGUI PkgConfig::FREETYPE
  OpenGL::OpenGL OpenGL::EGL ${CMAKE_DL_LIBS})
target_compile_definitions(kst_panels PUBLIC
  KST_FONT_UI_DIR="/usr/share/fonts/opentype/inter"
  KST_FONT_NUM_DIR="/usr/share/fonts/truetype/jetbrains-mono")
# zlib: the panel tests write their PNG fixtures themselves.
find_package(ZLIB REQUIRED)

# The Ondril panel's mark picture: the vector mark rendered offscreen at 512 points by a tool
# built from the toolkit's sources and the mark's drawing alone (it cannot link the panels it
# makes a part of), compiled into the panels as bytes. Without an offscreen renderer the tool
# writes no picture and the panel draws the vector mark.
file(GLOB kst_ui_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/panels/ui/*.cpp)
add_executable(kst-ondril-mark ${CMAKE_SOURCE_DIR}/tools/ondril/mark_png.cpp ${kst_ui_srcs}
  ${CMAKE_SOURCE_DIR}/panels/ondril/vector_mark.cpp ${CMAKE_SOURCE_DIR}/engine/util/siphash.cpp)
# A build step, not a product: built without the sanitizers of a checked build, so that what
# they find in the GL driver's own code cannot stop the build.
set_target_properties(kst-ondril-mark PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
target_include_directories(kst-ondril-mark PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(kst-ondril-mark PRIVATE ${KST_WARNINGS})
target_compile_definitions(kst-ondril-mark PRIVATE $<TARGET_PROPERTY:kst_panels,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(kst-ondril-mark PRIVATE PkgConfig::IMGUI PkgConfig::FREETYPE
  OpenGL::OpenGL OpenGL::EGL ${CMAKE_DL_LIBS})
set_target_properties(kst-ondril-mark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/ondril_mark_png.cpp ${CMAKE_BINARY_DIR}/generated/ondril_mark.png
  COMMAND kst-ondril-mark --cpp ${CMAKE_BINARY_DIR}/generated/ondril_mark_png.cpp
    --png ${CMAKE_BINARY_DIR}/generated/ondril_mark.png
  DEPENDS kst-ondril-mark COMMENT "drawing the Ondril mark picture" VERBATIM)
target_sources(kst_panels PRIVATE ${CMAKE_BINARY_DIR}/generated/ondril_mark_png.cpp)

# The Zorvik mark's picture: drawn from its vector drawing by a tool of its own when the program
# is built, and compiled in.
add_executable(kst-zorvik-mark tools/zorvik-mark/draw.cpp tools/mark-raster/raster.cpp panels/zorvik_mark/vector.cpp
  panels/ui/recorder.cpp)
target_include_directories(kst-zorvik-mark PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_compile_options(kst-zorvik-mark PRIVATE ${KST_WARNINGS} -O2)
target_link_libraries(kst-zorvik-mark PRIVATE stb m)
set_target_properties(kst-zorvik-mark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp
  COMMAND kst-zorvik-mark --cpp ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp
  DEPENDS kst-zorvik-mark COMMENT "drawing the Zorvik mark" VERBATIM)
target_sources(kst_panels PRIVATE ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp)

# The amp-capture device's mark artwork: drawn by its own tool when the program is built, and
# compiled in.
add_executable(kst-kavori-mark tools/kavori-mark/draw.cpp tools/mark-raster/raster.cpp panels/ui/recorder.cpp)
target_include_directories(kst-kavori-mark PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_compile_options(kst-kavori-mark PRIVATE ${KST_WARNINGS} -O2)
target_link_libraries(kst-kavori-mark PRIVATE stb m)
set_target_properties(kst-kavori-mark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/kavori_mark_png.cpp ${CMAKE_BINARY_DIR}/generated/kavori_mark.png
  COMMAND kst-kavori-mark --cpp ${CMAKE_BINARY_DIR}/generated/kavori_mark_png.cpp
  COMMAND kst-kavori-mark --png ${CMAKE_BINARY_DIR}/generated/kavori_mark.png
  DEPENDS kst-kavori-mark COMMENT "drawing the Kavori mark" VERBATIM)
target_sources(kst_panels PRIVATE ${CMAKE_BINARY_DIR}/generated/kavori_mark_png.cpp)

# The chord device's wordmark: drawn by its own tool when the program is built and compiled in.
add_executable(kst-lumare-mark tools/lumare-mark/draw.cpp tools/mark-raster/raster.cpp panels/ui/recorder.cpp)
target_include_directories(kst-lumare-mark PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_compile_options(kst-lumare-mark PRIVATE ${KST_WARNINGS} -O2)
target_link_libraries(kst-lumare-mark PRIVATE stb m)
set_target_properties(kst-lumare-mark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/lumare_mark_png.cpp ${CMAKE_BINARY_DIR}/generated/lumare_mark.png
  COMMAND kst-lumare-mark --cpp ${CMAKE_BINARY_DIR}/generated/lumare_mark_png.cpp
  COMMAND kst-lumare-mark --png ${CMAKE_BINARY_DIR}/generated/lumare_mark.png
  DEPENDS kst-lumare-mark COMMENT "drawing the Lumare wordmark" VERBATIM)
target_sources(kst_panels PRIVATE ${CMAKE_BINARY_DIR}/generated/lumare_mark_png.cpp)

# The sample instrument's built-in artwork: drawn at build time by the project's own tool and
# compiled in as JPEG bytes (the repository holds no image files).
add_executable(kst-sampled-art tools/sampled-art/draw.cpp)
target_include_directories(kst-sampled-art PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_compile_options(kst-sampled-art PRIVATE ${KST_WARNINGS})
target_link_libraries(kst-sampled-art PRIVATE stb m)
set(sampled_art_dir ${CMAKE_BINARY_DIR}/panels/sampled_art)
set(sampled_art_cpp ${sampled_art_dir}/builtin_images.cpp)
add_custom_command(OUTPUT ${sampled_art_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sampled_art_dir}
  COMMAND kst-sampled-art ${sampled_art_dir}
  DEPENDS kst-sampled-art
  COMMENT "drawing the sample instrument's built-in artwork" VERBATIM)
target_sources(kst_panels PRIVATE ${sampled_art_cpp})
target_include_directories(kst_panels PRIVATE /usr/include/stb)
