# The fuzz targets, shared by fuzz/CMakeLists.txt (libFuzzer builds) and
# tests/fuzzreplay/CMakeLists.txt (replay of the seeds in the normal suite).
#
# For each target <name>: the source fuzz/<name>_fuzzer.cpp, the seeds in
# fuzz/corpus/<name>/, the inputs that once failed in fuzz/regressions/<name>/ and the
# dictionary fuzz/dict/<name>.dict. A target is listed only once the code it exercises
# exists, so the build never breaks while the library grows.

set(VISTREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VISTREL_FUZZ_TARGETS)

macro(vistrel_fuzz_target name)
  # Remaining arguments: files (from the repository root) that must exist.
  set(_ready TRUE)
  foreach(_needed ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${_needed})
      set(_ready FALSE)
    endif()
  endforeach()
  if(_ready)
    list(APPEND VISTREL_FUZZ_TARGETS ${name})
  endif()
endmacro()

vistrel_fuzz_target(camfile  Vize/GPLCamFile.h)
vistrel_fuzz_target(datfile  Vize/ICR2DatFile.h Vize/ICR2DatFile.cpp)
vistrel_fuzz_target(pathname Vize/PathName.h Vize/VizeDirectory.h Vize/VizeDirectory.cpp)
