# The project's own CLAP host: build/kst-host.
add_executable(kst-host ${CMAKE_SOURCE_DIR}/tools/kst-host/main.cpp ${CMAKE_SOURCE_DIR}/tools/kst-host/gui.cpp)
target_include_directories(kst-host PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(kst-host PRIVATE ${KST_WARNINGS})
target_link_libraries(kst-host PRIVATE nlohmann_json::nlohmann_json PkgConfig::SNDFILE Threads::Threads ${CMAKE_DL_LIBS} X11::X11 stb)
set_target_properties(kst-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Tests of the tools run the built host and modules.
set_property(GLOBAL APPEND PROPERTY KST_TEST_LIBS_tools PkgConfig::SNDFILE kst_clap)
