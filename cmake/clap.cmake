# The plug-in layer and the community runtime.
kst_layer(kst_clap clap-plugins)
target_link_libraries(kst_clap PUBLIC kst_engine)
set_property(GLOBAL APPEND PROPERTY KST_TEST_LIBS_clap_plugins kst_clap)
