# BIG5P_SYSTEM_GCONV_DIR: the C library's own gconv directory, the one whose
# gconv-modules.cache programs without GCONV_PATH read (on Debian
# /usr/lib/<multiarch>/gconv). Empty where none is found.
set(big5p_gconv_candidates /usr/lib64/gconv /usr/lib/gconv)
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(PREPEND big5p_gconv_candidates "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/gconv")
endif()
set(BIG5P_SYSTEM_GCONV_DIR "")
foreach(dir IN LISTS big5p_gconv_candidates)
  if(EXISTS "${dir}/gconv-modules" OR EXISTS "${dir}/gconv-modules.cache")
    set(BIG5P_SYSTEM_GCONV_DIR "${dir}")
    break()
  endif()
endforeach()
