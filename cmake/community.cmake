# The carried community module: C -> wasm32 (clang, wasi-libc's libm, wasm-ld) -> wasm2c -> C,
# compiled with its host-side shim into a static library. Everything generated stays in the
# build tree.

find_program(KST_WASM_CC NAMES clang-14)
find_program(KST_WASM_LD NAMES wasm-ld-14 wasm-ld)
find_program(KST_WASM2C NAMES wasm2c)
find_path(KST_WASM_RT_DIR wasm-rt-impl.c PATHS /usr/share/wabt/wasm2c /usr/src/wasm2c NO_DEFAULT_PATH)
find_path(KST_WASM_RT_INCLUDE wasm-rt.h PATHS /usr/include /usr/src/wasm2c)
find_path(KST_WASI_INCLUDE math.h PATHS /usr/include/wasm32-wasi NO_DEFAULT_PATH)
find_file(KST_WASI_LIBC libc.a PATHS /usr/lib/wasm32-wasi NO_DEFAULT_PATH)
file(GLOB KST_WASM_BUILTINS /usr/lib/llvm-14/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a)
foreach(req IN ITEMS KST_WASM_CC KST_WASM_LD KST_WASM2C KST_WASM_RT_DIR KST_WASM_RT_INCLUDE KST_WASI_INCLUDE
                     KST_WASI_LIBC KST_WASM_BUILTINS)
  if(NOT ${req})
    message(FATAL_ERROR "community: ${req} not found (clang-14, lld-14, wabt, wasi-libc and "
                        "libclang-rt-14-dev-wasm32 are needed; run ./dev setup)")
  endif()
endforeach()
list(GET KST_WASM_BUILTINS 0 KST_WASM_BUILTINS)

# -fno-math-errno: the module's C never reads errno (there is none in the sandbox); the native
# build of the same C for the benchmark gets the same flag, so the comparison stays like for like.
set(KST_MODULE_C_FLAGS -O3 -fno-math-errno)
set(KST_WASM_CFLAGS --target=wasm32-wasi ${KST_MODULE_C_FLAGS} -std=c11 -nostdlib
    -isystem ${KST_WASI_INCLUDE} -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/community
    -Wall -Wextra -Wno-unused-parameter)

# Bounds checks are explicit code in the translated module, so the runtime reserves no guard
# pages and installs no signal handler inside the host.
set(KST_WASM_RT_DEFS WASM_RT_MEMCHECK_SIGNAL_HANDLER=0)
set(KST_WASM_RT_FLAGS $<$<COMPILE_LANGUAGE:C>:-include$<SEMICOLON>${CMAKE_SOURCE_DIR}/community/shim/rt_tls.h>)

# The runtime, once per program.
add_library(kst_wasm_rt STATIC ${KST_WASM_RT_DIR}/wasm-rt-impl.c community/shim/wasm_runtime.c)
target_include_directories(kst_wasm_rt PUBLIC ${CMAKE_SOURCE_DIR} ${KST_WASM_RT_DIR} ${KST_WASM_RT_INCLUDE})
target_compile_definitions(kst_wasm_rt PUBLIC ${KST_WASM_RT_DEFS})
target_compile_options(kst_wasm_rt PUBLIC ${KST_WASM_RT_FLAGS})
set_source_files_properties(${KST_WASM_RT_DIR}/wasm-rt-impl.c PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(kst_wasm_rt PUBLIC Threads::Threads m)

# kst_community_module(<name> SOURCES <c files> [LIBM] [DEPENDS <files>] [DEFINES <macros>])
# Builds <name>.wasm from the C sources, translates it and makes the static library
# kst_mod_<name> that exports `const KstApi* <name>_api(void)`.
function(kst_community_module name)
  cmake_parse_arguments(M "LIBM" "" "SOURCES;DEPENDS;DEFINES" ${ARGN})
  set(defs)
  foreach(d IN LISTS M_DEFINES)
    list(APPEND defs -D${d})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/community/${name})
  file(MAKE_DIRECTORY ${out})
  set(objs)
  foreach(src IN LISTS M_SOURCES)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_SOURCE_DIR}/${src})
    endif()
    get_filename_component(stem ${src} NAME_WE)
    set(obj ${out}/${stem}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${KST_WASM_CC} ${KST_WASM_CFLAGS} ${defs} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src} ${M_DEPENDS}
      DEPFILE ${obj}.d
      COMMENT "wasm32: ${stem}.c" VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(libs)
  if(M_LIBM)
    # wasi-libc's archive serves only the math functions the module calls: there is no entry
    # point and nothing else is referenced.
    set(libs ${KST_WASI_LIBC})
  endif()
  add_custom_command(OUTPUT ${out}/${name}.wasm
    COMMAND ${KST_WASM_LD} --no-entry --strip-all -z stack-size=65536 -o ${out}/${name}.wasm ${objs} ${libs}
            ${KST_WASM_BUILTINS}
    DEPENDS ${objs}
    COMMENT "wasm-ld: ${name}.wasm" VERBATIM)
  add_custom_command(OUTPUT ${out}/${name}_wasm.c ${out}/${name}_wasm.h
    COMMAND ${KST_WASM2C} -n ${name} -o ${out}/${name}_wasm.c ${out}/${name}.wasm
    DEPENDS ${out}/${name}.wasm
    COMMENT "wasm2c: ${name}" VERBATIM)
  add_library(kst_mod_${name} STATIC ${out}/${name}_wasm.c ${CMAKE_SOURCE_DIR}/community/shim/shim.c)
  # Generated code gets its own flags: no warnings, full optimisation, and under UBSan no shift
  # check (the translator's NaN-preserving fabs clears the sign bit with 1 << 31).
  # -fno-math-errno matches WebAssembly's own semantics (its float operations never set errno)
  # and lets the compiler use the instructions inline where it would call libm to keep errno.
  # Without global CSE and induction-variable rewriting, the translated functions (one local per
  # WebAssembly value, a bounds check per access) keep fewer values alive across the audio loop
  # and spill less: measured about 4% fewer instructions per block in the Lorvex module.
  set(gen_flags -w -O3 -fno-math-errno -fno-gcse -fno-ivopts)
  if(KST_SANITIZE MATCHES "undefined")
    list(APPEND gen_flags -fno-sanitize=shift)
  endif()
  set_source_files_properties(${out}/${name}_wasm.c PROPERTIES COMPILE_OPTIONS "${gen_flags}")
  target_include_directories(kst_mod_${name} PRIVATE ${out})
  target_compile_definitions(kst_mod_${name} PRIVATE KST_MOD=${name} KST_MOD_HEADER="${name}_wasm.h"
                                                     KST_API_FN=${name}_api)
  target_link_libraries(kst_mod_${name} PUBLIC kst_wasm_rt)
endfunction()

# Artwork and panel.json: drawn and laid out at build time by the project's own generator.
add_executable(kst-lorvex-art community/art/draw.cpp community/lorvex/lorvex_params.c)
target_include_directories(kst-lorvex-art PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_link_libraries(kst-lorvex-art PRIVATE stb m)
set(KST_LORVEX_ART panel.json background.png logo.png knob.png lorvex0.png lorvex1.png lorvex2.png)
set(art_dir ${CMAKE_BINARY_DIR}/community/lorvex/art)
list(TRANSFORM KST_LORVEX_ART PREPEND ${art_dir}/ OUTPUT_VARIABLE art_files)
add_custom_command(OUTPUT ${art_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}
  COMMAND kst-lorvex-art ${art_dir}
  DEPENDS kst-lorvex-art
  COMMENT "drawing the Lorvex Vazevad artwork" VERBATIM)

# The embedded files, in the order the module lists them.
set(asset_c ${CMAKE_BINARY_DIR}/community/lorvex/lorvex_assets.c)
set(asset_files ${art_files})
add_custom_command(OUTPUT ${asset_c}
  COMMAND ${CMAKE_COMMAND} -DOUT=${asset_c} "-DFILES=${asset_files}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS ${asset_files} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "embedding the Lorvex Vazevad assets" VERBATIM)

set(KST_LORVEX_SOURCES community/lorvex/lorvex_dsp.c community/lorvex/lorvex_params.c
    community/lorvex/lorvex_describe.c community/lorvex/lorvex_module.c)
kst_community_module(lorvex LIBM SOURCES ${KST_LORVEX_SOURCES} ${asset_c})

# The product's community library: the module, its shim and the runtime.
add_library(kst_community INTERFACE)
target_link_libraries(kst_community INTERFACE kst_mod_lorvex)
target_include_directories(kst_community INTERFACE ${CMAKE_SOURCE_DIR})

# The same C compiled natively, only to measure what the sandbox costs.
add_library(kst_lorvex_native STATIC ${KST_LORVEX_SOURCES} ${asset_c} community/lorvex/native_api.c)
target_include_directories(kst_lorvex_native PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kst_lorvex_native PUBLIC m)
target_compile_options(kst_lorvex_native PRIVATE ${KST_MODULE_C_FLAGS})

# Test modules built through the same pipeline: one that traps, and stubs whose descriptions or
# assets registration and the panel parts must handle (stub_bad_json_api() and so on).
kst_community_module(trapmod SOURCES tests/community/modules/trapmod.c)
set(KST_STUB_MODULES "")
foreach(variant IN ITEMS bad_json too_many min_max assets)
  string(TOUPPER ${variant} macro)
  kst_community_module(stub_${variant} SOURCES tests/community/modules/stubmod.c DEFINES STUB_${macro})
  list(APPEND KST_STUB_MODULES kst_mod_stub_${variant})
endforeach()

# The demo's test signal and its summary.
add_executable(kst-demo-signal community/demo/demo_signal.cpp)
target_link_libraries(kst-demo-signal PRIVATE PkgConfig::SNDFILE)
target_compile_options(kst-demo-signal PRIVATE ${KST_WARNINGS})
set_target_properties(kst-demo-signal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# build/Kestrune.clap, the product: the entry unit registers and selects the carried module.
kst_clap_module(Kestrune ${CMAKE_SOURCE_DIR}/wrapper/entry.cpp)
target_link_libraries(Kestrune PRIVATE kst_community)
target_link_libraries(KestruneTest PRIVATE kst_community)
