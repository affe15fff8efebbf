# The compiled code of the module but its per-handle setup.
set(BIG5P_MODULE_OBJECTS $<TARGET_OBJECTS:big5p_engine> $<TARGET_OBJECTS:big5p_encodings>
    $<TARGET_OBJECTS:big5p_module_objects>)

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

# big5p_add_module(<target> TRANSLIT_PATH <path> OUTPUT_DIR <dir>)
# Builds BIG5+%UCS-2BE.so from the shared module objects plus the per-handle
# setup compiled for the given transliteration-module path. It exports only
# the _icv_* entry points and links nothing but the C library.
function(big5p_add_module target)
  cmake_parse_arguments(ARG "" "TRANSLIT_PATH;OUTPUT_DIR" "" ${ARGN})
  add_library(${target} MODULE ${BIG5P_MODULE_OBJECTS}
                               "${CMAKE_SOURCE_DIR}/generic_iconv/generic_iconv_setup.cpp")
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
    PREFIX "" OUTPUT_NAME "BIG5+%UCS-2BE" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}"
    LINKER_LANGUAGE C LINK_DEPENDS "${map}")
endfunction()

# big5p_add_static(<target> TRANSLIT_PATH <path>)
# The same code as a static library, for white-box tests and adapters.
function(big5p_add_static target)
  cmake_parse_arguments(ARG "" "TRANSLIT_PATH" "" ${ARGN})
  add_library(${target} STATIC ${BIG5P_MODULE_OBJECTS}
                               "${CMAKE_SOURCE_DIR}/generic_iconv/generic_iconv_setup.cpp")
  big5p_module_code_options(${target})
  target_compile_definitions(${target} PRIVATE GENERIC_ICONV_TRANSLIT_PATH="${ARG_TRANSLIT_PATH}")
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()
