# The compiled code every module shares but its per-handle setup: the engine
# and the codecs. A module adds its own source (the object library that
# binds its pair) and the engine's entry points.
set(BIG5P_ENGINE_OBJECTS $<TARGET_OBJECTS:big5p_engine> $<TARGET_OBJECTS:big5p_encodings>)
set(BIG5P_SETUP_SOURCE "${CMAKE_SOURCE_DIR}/generic_iconv/generic_iconv_setup.cpp")

# Link-time optimisation of the module (GCC builds without sanitizers): the
# module's code is compiled into objects that carry both the optimiser's
# intermediate form and ordinary code, so the module's link optimises across
# its sources while the static variant and everything linked with it use the
# ordinary code as before.
option(BIG5P_MODULE_LTO "Link the conversion module with link-time optimisation" ON)
set(BIG5P_MODULE_LTO_FLAGS "")
if(BIG5P_MODULE_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT BIG5P_SANITIZE
   AND NOT BIG5P_FUZZ)
  set(BIG5P_MODULE_LTO_FLAGS -flto=auto -ffat-lto-objects)
endif()

# Compile options of the conversion module's code: no exceptions, no RTTI,
# hidden symbols, and assertions kept in every build type (they are part of
# the module's contract, so NDEBUG from Release is undone).
function(big5p_module_code_options target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fvisibility=hidden
                                           -fvisibility-inlines-hidden -UNDEBUG
                                           ${BIG5P_MODULE_LTO_FLAGS})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# big5p_add_module(<target> PAIR <objects> OUTPUT_NAME <file name>
#                  TRANSLIT_PATH <path> OUTPUT_DIR <dir>)
# Builds <file name>.so from the engine, the codecs, the entry points, the
# pair's object library <objects> and the per-handle setup compiled for the
# given transliteration-module path. It exports only the _icv_* entry points
# and links nothing but the C library. Without PAIR and OUTPUT_NAME it is the
# BIG5+ to UCS-2BE module.
function(big5p_add_module target)
  cmake_parse_arguments(ARG "" "PAIR;OUTPUT_NAME;TRANSLIT_PATH;OUTPUT_DIR" "" ${ARGN})
  if(NOT ARG_PAIR)
    set(ARG_PAIR big5p_to_ucs2be_objects)
    set(ARG_OUTPUT_NAME "BIG5+%UCS-2BE")
  endif()
  add_library(${target} MODULE ${BIG5P_ENGINE_OBJECTS} $<TARGET_OBJECTS:big5p_entry_points>
                               $<TARGET_OBJECTS:${ARG_PAIR}> "${BIG5P_SETUP_SOURCE}")
  big5p_module_code_options(${target})
  target_compile_definitions(${target} PRIVATE GENERIC_ICONV_TRANSLIT_PATH="${ARG_TRANSLIT_PATH}")
  set(map "${CMAKE_SOURCE_DIR}/modules/exports.map")
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--as-needed
                      -static-libgcc ${BIG5P_MODULE_LTO_FLAGS})
  # A sanitized or coverage-instrumented module leaves the sanitizer runtime
  # to the loading program, so only an ordinary build can insist on every
  # symbol being resolved.
  if(NOT BIG5P_SANITIZE AND NOT BIG5P_FUZZ)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${ARG_OUTPUT_NAME}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}"
    LINKER_LANGUAGE C LINK_DEPENDS "${map}")
endfunction()

# big5p_add_static(<target> TRANSLIT_PATH <path> [PAIR <objects>])
# The same code as a static library, for white-box tests and adapters. With
# PAIR it holds one module whole, its _icv_* entry points included; without,
# it holds the engine and the codecs alone, so that a program can link it
# and bind any number of pairs through their headers (modules/*_to_*.h).
function(big5p_add_static target)
  cmake_parse_arguments(ARG "" "TRANSLIT_PATH;PAIR" "" ${ARGN})
  set(objects ${BIG5P_ENGINE_OBJECTS})
  if(ARG_PAIR)
    list(APPEND objects $<TARGET_OBJECTS:big5p_entry_points> $<TARGET_OBJECTS:${ARG_PAIR}>)
  endif()
  add_library(${target} STATIC ${objects} "${BIG5P_SETUP_SOURCE}")
  big5p_module_code_options(${target})
  target_compile_definitions(${target} PRIVATE GENERIC_ICONV_TRANSLIT_PATH="${ARG_TRANSLIT_PATH}")
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()
