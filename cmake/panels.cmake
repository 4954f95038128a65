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
