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
