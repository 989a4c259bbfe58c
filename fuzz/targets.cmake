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
# After including: VISTREL_FUZZ_TARGETS, VISTREL_FUZZ_SOURCES_<name> for each, and
# VISTREL_FUZZ_LIBS_<name>: the libraries a target links beside vize. Targets with CLI
# in their LIBS drive the command-line tool in-process: vistrel_fuzz_add_cli_library()
# makes that library from the tool's sources (all of tools/ but main.cpp).

set(VISTREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VISTREL_FUZZ_TARGETS)

function(vistrel_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "" "NEEDS;SOURCES;LIBS")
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
  set(VISTREL_FUZZ_LIBS_${name} ${FUZZ_LIBS} PARENT_SCOPE)
  set(VISTREL_FUZZ_TARGETS ${VISTREL_FUZZ_TARGETS} ${name} PARENT_SCOPE)
endfunction()

vistrel_fuzz_target(camfile  NEEDS Vize/GPLCamFile.h Vize/GPLCamFile.cpp)
vistrel_fuzz_target(datfile  NEEDS Vize/ICR2DatFile.h Vize/ICR2DatFile.cpp)
vistrel_fuzz_target(pathname NEEDS Vize/PathName.h Vize/VizeDirectory.h Vize/VizeDirectory.cpp)
vistrel_fuzz_target(trkfile  NEEDS Vize/TrackGeometry.h Vize/TrackGeometry.cpp Vize/CameraView.h)
vistrel_fuzz_target(camtext  NEEDS Vize/CameraText.h Vize/CameraText.cpp)
vistrel_fuzz_target(numbers  NEEDS Vistrel/Numbers.h SOURCES Vistrel/Numbers.cpp)
vistrel_fuzz_target(climport NEEDS tools/CliApp.h tools/CamCommands.cpp Vize/CameraText.h LIBS CLI)

# The command-line tool's sources as a library named target, for targets and tests
# that run the tool in-process: the tool's own library where the build has the tool, else
# one made from the same sources with this build's flags.
function(vistrel_fuzz_add_cli_library target)
  if(TARGET vistrel_cli_core)
    # The tool's own library, compiled once for the program and the replays.
    add_library(${target} ALIAS vistrel_cli_core)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*.cpp)
  list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/tools/main.cpp)
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC vize CLI11::CLI11 nlohmann_json::nlohmann_json)
  target_compile_definitions(${target} PRIVATE VISTREL_VERSION="${PROJECT_VERSION}")
endfunction()
