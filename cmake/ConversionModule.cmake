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
# pair's object library <objects> (made by big5p_add_pair) and the
# per-handle setup compiled for the given transliteration-module path. It
# exports only the _icv_* entry points and links nothing but the C library.
function(big5p_add_module target)
  cmake_parse_arguments(ARG "" "PAIR;OUTPUT_NAME;TRANSLIT_PATH;OUTPUT_DIR" "" ${ARGN})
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
# and bind any number of pairs of its own (generic_iconv_pair.h).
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

# big5p_codec(<name> ID <id> HEADER <header> RECORD <record> DESC <descriptor>)
# Registers a codec for big5p_add_pair: the encoding's name as modules are
# named after it, a short id for target names, the one header that holds the
# codec (relative to the source tree), its record's C++ name and the name of
# the descriptor the header declares. The descriptor is defined from the
# record in encodings/descriptors.cpp, a line per codec, so that builds
# without CMake (the Python package) have it too; the registration fails
# where that line is missing.
function(big5p_codec name)
  cmake_parse_arguments(ARG "" "ID;HEADER;RECORD;DESC" "" ${ARGN})
  foreach(field ID HEADER RECORD DESC)
    if(NOT ARG_${field})
      message(FATAL_ERROR "big5p_codec(${name}): ${field} missing")
    endif()
    set_property(GLOBAL PROPERTY "BIG5P_CODEC_${field}_${name}" "${ARG_${field}}")
  endforeach()
  file(READ "${CMAKE_SOURCE_DIR}/encodings/descriptors.cpp" descriptors)
  string(FIND "${descriptors}" " ${ARG_DESC} = make_encoding_desc<${ARG_RECORD}>()" at)
  string(FIND "${descriptors}" "#include \"${ARG_HEADER}\"" included)
  if(at EQUAL -1 OR included EQUAL -1)
    message(FATAL_ERROR "big5p_codec(${name}): encodings/descriptors.cpp does not include "
                        "${ARG_HEADER} and define ${ARG_DESC} from ${ARG_RECORD}")
  endif()
endfunction()

# big5p_add_pair(<from> <to> [RUN <header> <kernel>])
# A conversion module from the codec <from> to the codec <to> (both
# registered with big5p_codec), with the pair's run kernel where it has one:
# the module source is generated from modules/pair_module.cpp.in, and
#   <from_id>_<to_id>_objects  its object library,
#   <from_id>_<to_id>_module   <from>%<to>.so in BIG5P_MODULE_DIR,
#   <from_id>_<to_id>_static   the module whole as a static library, for
#                              white-box tests of its entry points.
# The module target is added to the global property BIG5P_PAIR_MODULES.
function(big5p_add_pair from to)
  cmake_parse_arguments(ARG "" "" "RUN" ${ARGN})
  foreach(side from to)
    set(codec "${${side}}")
    foreach(field ID HEADER RECORD)
      get_property(value GLOBAL PROPERTY "BIG5P_CODEC_${field}_${codec}")
      if(NOT value)
        message(FATAL_ERROR "big5p_add_pair: no codec ${codec} (big5p_codec)")
      endif()
      set(${side}_${field} "${value}")
    endforeach()
  endforeach()
  set(BIG5P_PAIR_FROM "${from}")
  set(BIG5P_PAIR_TO "${to}")
  set(BIG5P_PAIR_FROM_HEADER "${from_HEADER}")
  set(BIG5P_PAIR_TO_HEADER "${to_HEADER}")
  set(BIG5P_PAIR_FROM_RECORD "${from_RECORD}")
  set(BIG5P_PAIR_TO_RECORD "${to_RECORD}")
  set(BIG5P_PAIR_RUN_INCLUDE "")
  set(BIG5P_PAIR_RUN_ARG "")
  if(ARG_RUN)
    list(LENGTH ARG_RUN run_length)
    if(NOT run_length EQUAL 2)
      message(FATAL_ERROR "big5p_add_pair(${from} ${to}): RUN takes a header and a kernel")
    endif()
    list(GET ARG_RUN 0 run_header)
    list(GET ARG_RUN 1 run_kernel)
    set(BIG5P_PAIR_RUN_INCLUDE "#include \"${run_header}\"")
    set(BIG5P_PAIR_RUN_ARG ", ${run_kernel}")
  endif()
  set(id "${from_ID}_${to_ID}")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/pairs/${from}%${to}.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/modules/pair_module.cpp.in" "${source}" @ONLY)

  add_library(${id}_objects OBJECT "${source}")
  big5p_module_code_options(${id}_objects)
  big5p_add_module(${id}_module PAIR ${id}_objects OUTPUT_NAME "${from}%${to}"
                   TRANSLIT_PATH "${BIG5P_TRANSLIT_PATH}" OUTPUT_DIR "${BIG5P_MODULE_DIR}")
  big5p_add_static(${id}_static PAIR ${id}_objects TRANSLIT_PATH "${BIG5P_TRANSLIT_PATH}")
  set_property(GLOBAL APPEND PROPERTY BIG5P_PAIR_MODULES ${id}_module)

  # The pair in the list of pairs (big5p_write_pair_list).
  set(name "${from}%${to}")
  get_property(known GLOBAL PROPERTY BIG5P_PAIRS)
  if(name IN_LIST known)
    message(FATAL_ERROR "big5p_add_pair(${from} ${to}): the pair is listed twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY BIG5P_PAIRS "${name}")
  set_property(GLOBAL PROPERTY "BIG5P_PAIR_ID_${name}" "${id}")
  set_property(GLOBAL PROPERTY "BIG5P_PAIR_FROM_${name}" "${from}")
  set_property(GLOBAL PROPERTY "BIG5P_PAIR_TO_${name}" "${to}")
  set(run_type "generic_iconv_no_run")
  if(ARG_RUN)
    set(run_type "::${run_kernel}")
    set_property(GLOBAL APPEND PROPERTY BIG5P_PAIR_RUN_HEADERS "${run_header}")
  endif()
  set_property(GLOBAL PROPERTY "BIG5P_PAIR_TYPE_${name}"
               "::${from_RECORD}, ::${to_RECORD}, ${run_type}")
  set_property(GLOBAL APPEND PROPERTY BIG5P_PAIR_CODEC_HEADERS "${from_HEADER}" "${to_HEADER}")
endfunction()

# big5p_pairs(<var>)       sets <var> to the names of every pair (<from>%<to>),
#                          in the order of the big5p_add_pair lines.
# big5p_pair_field(<var> <name> ID|FROM|TO)  one field of a pair.
function(big5p_pairs var)
  get_property(value GLOBAL PROPERTY BIG5P_PAIRS)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
function(big5p_pair_field var name field)
  get_property(value GLOBAL PROPERTY "BIG5P_PAIR_${field}_${name}")
  if(NOT value)
    message(FATAL_ERROR "big5p_pair_field: no pair ${name}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# big5p_write_pair_list()
# Called once, after the last big5p_add_pair: writes what the rest of the
# build reads the pairs from, into ${BIG5P_PAIR_LIST_DIR}:
#   big5p_pairs.h    a C++ header with one type per pair (modules/pair_facts.h)
#                    in namespace pair_list, pair_list::all (every pair type)
#                    and BIG5P_PAIR_TYPES (the same, for typed tests);
#   big5p_pairs.txt  a line per pair: name, from, to and id, tab-separated,
#                    for scripts;
#   big5p_pair_names.h  BIG5P_PAIR_NAMES, {"from", "to"} per pair, for code
#                    that needs the names alone (the host layer).
# The interface library big5p_pair_list puts the header on a target's path.
function(big5p_write_pair_list)
  big5p_pairs(names)
  get_property(codec_headers GLOBAL PROPERTY BIG5P_PAIR_CODEC_HEADERS)
  get_property(run_headers GLOBAL PROPERTY BIG5P_PAIR_RUN_HEADERS)
  list(REMOVE_DUPLICATES codec_headers)
  list(REMOVE_DUPLICATES run_headers)
  set(includes "")
  foreach(header IN LISTS codec_headers run_headers)
    string(APPEND includes "#include \"${header}\"\n")
  endforeach()
  set(types "")
  set(type_names "")
  set(name_list "")
  set(text "")
  foreach(name IN LISTS names)
    big5p_pair_field(id "${name}" ID)
    big5p_pair_field(from "${name}" FROM)
    big5p_pair_field(to "${name}" TO)
    big5p_pair_field(type "${name}" TYPE)
    string(APPEND types "struct ${id} : pair_facts<${type}> {\n"
                        "  static constexpr const char *name = \"${name}\";\n"
                        "  static constexpr const char *id = \"${id}\";\n"
                        "};\n")
    list(APPEND type_names "pair_list::${id}")
    string(APPEND name_list "  {\"${from}\", \"${to}\"}, \\\n")
    string(APPEND text "${name}\t${from}\t${to}\t${id}\n")
  endforeach()
  list(JOIN type_names ", " type_list)
  file(CONFIGURE OUTPUT "${BIG5P_PAIR_LIST_DIR}/big5p_pairs.h" @ONLY CONTENT
"// The build's pairs, one type each, made from the big5p_add_pair lines of
// modules/CMakeLists.txt by big5p_write_pair_list
// (cmake/ConversionModule.cmake). Generated: edit those lines instead.
#ifndef BIG5P_PAIRS_H
#define BIG5P_PAIRS_H

#include \"modules/pair_facts.h\"
@includes@
// In an unnamed namespace, as the codec records and kernels are: each
// including source gets its own copy.
namespace pair_list {
namespace {

@types@
using all = pair_type_list<@type_list@>;

}  // namespace
}  // namespace pair_list

#define BIG5P_PAIR_TYPES @type_list@

#endif
")
  file(CONFIGURE OUTPUT "${BIG5P_PAIR_LIST_DIR}/big5p_pairs.txt" @ONLY CONTENT "@text@")
  file(CONFIGURE OUTPUT "${BIG5P_PAIR_LIST_DIR}/big5p_pair_names.h" @ONLY CONTENT
"// The build's pairs by name, {from, to} each, in the order of the
// big5p_add_pair lines (modules/CMakeLists.txt), for code that needs the
// names alone. Generated by big5p_write_pair_list: edit those lines instead.
#ifndef BIG5P_PAIR_NAMES_H
#define BIG5P_PAIR_NAMES_H

#define BIG5P_PAIR_NAMES \\
@name_list@

#endif
")
  add_library(big5p_pair_list INTERFACE)
  target_include_directories(big5p_pair_list INTERFACE "${BIG5P_PAIR_LIST_DIR}"
                                                       "${CMAKE_SOURCE_DIR}")
endfunction()
