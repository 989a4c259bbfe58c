# Header-only packages for a cross build, taken from the build machine's Debian packages
# without putting its /usr/include (the host's C library) on the target's include path:
# only the packages' own header folders are linked into the build tree.
set(VISTREL_HOST_INCLUDE /usr/include CACHE PATH "Where the header-only packages' headers are")
set(_cross_root ${CMAKE_BINARY_DIR}/cross-packages)

function(vistrel_cross_header_package package target folder version)
  set(include_dir ${_cross_root}/${package}/include)
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${folder})
    file(CREATE_LINK ${VISTREL_HOST_INCLUDE}/${folder} ${include_dir}/${folder} SYMBOLIC)
  endif()
  file(WRITE ${_cross_root}/${package}/${package}Config.cmake
"if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\")
endif()
set(${package}_FOUND TRUE)
")
  file(WRITE ${_cross_root}/${package}/${package}ConfigVersion.cmake
"set(PACKAGE_VERSION ${version})
if(NOT PACKAGE_FIND_VERSION OR PACKAGE_FIND_VERSION_MAJOR EQUAL ${version})
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
")
  set(${package}_DIR ${_cross_root}/${package} CACHE PATH "" FORCE)
endfunction()

# The major versions, read from the headers themselves.
file(STRINGS ${VISTREL_HOST_INCLUDE}/CLI/Version.hpp _cli11 REGEX "define CLI11_VERSION_MAJOR ")
string(REGEX MATCH "[0-9]+" _cli11 "${_cli11}")
file(STRINGS ${VISTREL_HOST_INCLUDE}/nlohmann/json.hpp _json REGEX "define NLOHMANN_JSON_VERSION_MAJOR ")
if(NOT _json)
  file(STRINGS ${VISTREL_HOST_INCLUDE}/nlohmann/detail/abi_macros.hpp _json REGEX "define NLOHMANN_JSON_VERSION_MAJOR ")
endif()
string(REGEX MATCH "[0-9]+" _json "${_json}")

vistrel_cross_header_package(CLI11 CLI11::CLI11 CLI ${_cli11})
vistrel_cross_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann ${_json})
