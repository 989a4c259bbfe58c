# The fuzz targets, shared by fuzz/CMakeLists.txt (libFuzzer builds) and
# tests/fuzzreplay/CMakeLists.txt (replay of the seeds in the normal suite).
#
# For each target <name>: the source fuzz/<name>_fuzzer.cpp, the seeds in
# fuzz/corpus/<name>/, the inputs that once failed in fuzz/regressions/<name>/ and the
# dictionary fuzz/dict/<name>.dict. A target is listed only once the code it exercises
# exists (NEEDS: files from the repository root), so the build never breaks while the
# program grows. SOURCES are compiled into the target beside the vize library (code
# from outside the library, such as the editor's Qt-free number helpers).
#
# After including: VISTREL_FUZZ_TARGETS, and VISTREL_FUZZ_SOURCES_<name> for each.

set(VISTREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VISTREL_FUZZ_TARGETS)

function(vistrel_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "" "NEEDS;SOURCES")
  foreach(file ${FUZZ_NEEDS} ${FUZZ_SOURCES})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
      return()
    endif()
  endforeach()
  set(sources ${VISTREL_FUZZ_DIR}/${name}_fuzzer.cpp)
  foreach(file ${FUZZ_SOURCES})
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  set(VISTREL_FUZZ_SOURCES_${name} ${sources} PARENT_SCOPE)
  set(VISTREL_FUZZ_TARGETS ${VISTREL_FUZZ_TARGETS} ${name} PARENT_SCOPE)
endfunction()

vistrel_fuzz_target(camfile  NEEDS Vize/GPLCamFile.h Vize/GPLCamFile.cpp)
vistrel_fuzz_target(datfile  NEEDS Vize/ICR2DatFile.h Vize/ICR2DatFile.cpp)
vistrel_fuzz_target(pathname NEEDS Vize/PathName.h Vize/VizeDirectory.h Vize/VizeDirectory.cpp)
vistrel_fuzz_target(camtext  NEEDS Vize/CameraText.h Vize/CameraText.cpp)
vistrel_fuzz_target(numbers  NEEDS Vistrel/Numbers.h SOURCES Vistrel/Numbers.cpp)
