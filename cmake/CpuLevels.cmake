# BIG5P_CPU_LEVELS: the run kernels' CPU levels, lowest first, as
# modules/cpu_levels.def lists them (the one list of them).
file(STRINGS "${CMAKE_SOURCE_DIR}/modules/cpu_levels.def" big5p_cpu_level_lines
     REGEX "^BIG5P_CPU_LEVEL\\([a-z0-9_]+,")
set(BIG5P_CPU_LEVELS "")
foreach(line IN LISTS big5p_cpu_level_lines)
  string(REGEX REPLACE "^BIG5P_CPU_LEVEL\\(([a-z0-9_]+),.*" "\\1" level "${line}")
  list(APPEND BIG5P_CPU_LEVELS "${level}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_SOURCE_DIR}/modules/cpu_levels.def")
