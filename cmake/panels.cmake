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

# The Zorvik mark's picture: drawn from its vector drawing by a tool of its own when the program
# is built, and compiled in.
add_executable(kst-zorvik-mark tools/zorvik-mark/draw.cpp panels/zorvik_mark/vector.cpp panels/ui/recorder.cpp)
target_include_directories(kst-zorvik-mark PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_compile_options(kst-zorvik-mark PRIVATE ${KST_WARNINGS} -O2)
target_link_libraries(kst-zorvik-mark PRIVATE stb m)
set_target_properties(kst-zorvik-mark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp
  COMMAND kst-zorvik-mark --cpp ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp
  DEPENDS kst-zorvik-mark COMMENT "drawing the Zorvik mark" VERBATIM)
target_sources(kst_panels PRIVATE ${CMAKE_BINARY_DIR}/generated/zorvik_mark_png.cpp)
