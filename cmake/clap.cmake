# The plug-in layer and the community runtime.
kst_layer(kst_clap clap-plugins)
# The editor's window: an X11 child window with a GLX context.
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(kst_clap PUBLIC kst_engine kst_panels X11::X11 OpenGL::GLX)
target_compile_definitions(kst_clap PRIVATE KST_PROJECT_VERSION="${PROJECT_VERSION}")

# kst_clap_module(<name> <sources>...): a CLAP module build/<name>.clap made of the given entry
# unit(s) and the plug-in layer. It exports clap_entry and the five kestrune_clap_* C functions
# and nothing else, and binds its own calls inside itself (-Bsymbolic): a host that opens modules
# with RTLD_GLOBAL and loads two modules of the studio (the product beside the test module, or two
# copies of one bundle) must not bind one module's calls to the other's functions or data.
function(kst_clap_module name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE kst_clap)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KST_WARNINGS}>)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/clap_exports.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/clap_exports.map)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".clap" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# Devices the tests register through the real layer (never part of the product).
file(GLOB kst_testdev_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/testdev/devices.cpp)
add_library(kst_testdev STATIC ${kst_testdev_srcs})
target_link_libraries(kst_testdev PUBLIC kst_clap)
target_compile_options(kst_testdev PRIVATE ${KST_WARNINGS})

# build/KestruneTest.clap: selects the row named by KESTRUNE_TEST_SELECT (tests only).
kst_clap_module(KestruneTest ${CMAKE_SOURCE_DIR}/tools/testdev/test_entry.cpp)
target_link_libraries(KestruneTest PRIVATE kst_testdev)
