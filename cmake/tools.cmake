# The host's parameter check, a library of its own so that the tests can hold it to a plug-in
# with known faults.
add_library(kst_host_checks STATIC ${CMAKE_SOURCE_DIR}/tools/kst-host/round_trip.cpp)
target_include_directories(kst_host_checks PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(kst_host_checks PRIVATE ${KST_WARNINGS})
target_link_libraries(kst_host_checks PUBLIC nlohmann_json::nlohmann_json)

# The project's own CLAP host: build/kst-host.
file(GLOB kst_host_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kst-host/*.cpp)
list(REMOVE_ITEM kst_host_srcs ${CMAKE_SOURCE_DIR}/tools/kst-host/round_trip.cpp)
add_executable(kst-host ${kst_host_srcs})
target_include_directories(kst-host PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(kst-host PRIVATE ${KST_WARNINGS})
target_link_libraries(kst-host PRIVATE kst_host_checks nlohmann_json::nlohmann_json PkgConfig::SNDFILE Threads::Threads ${CMAKE_DL_LIBS} X11::X11 stb)
set_target_properties(kst-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# build/kst-panel-png: the carried plug-in's panel rendered offscreen into a PNG (the demo's picture).
if(TARGET kst_community AND TARGET kst_clap)
  add_executable(kst-panel-png ${CMAKE_SOURCE_DIR}/tools/panel-png/main.cpp)
  target_include_directories(kst-panel-png PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(kst-panel-png PRIVATE ${KST_WARNINGS})
  target_link_libraries(kst-panel-png PRIVATE kst_clap kst_community)
  set_target_properties(kst-panel-png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# build/zorvik-views (tests only, never installed): one Zorvik view drawn offscreen with a fake
# host, its picture and what it sent.
file(GLOB kst_zorvik_views_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/zorvik-views/*.cpp)
add_executable(zorvik-views ${kst_zorvik_views_srcs})
target_include_directories(zorvik-views PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(zorvik-views PRIVATE ${KST_WARNINGS})
target_link_libraries(zorvik-views PRIVATE kst_panels kst_engine)
set_target_properties(zorvik-views PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
