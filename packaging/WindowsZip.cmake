# The Windows release archive, made by cpack -G ZIP in a Windows build:
#   - the library and tool build (preset windows): vistrel-cli-<version>-win64.zip, the
#     statically linked vistrel-cli.exe and a README;
#   - the editor's build (scripts/build-windows.sh): vistrel-<version>-win64.zip, the
#     editor and the tool beside Qt's DLLs, the Windows platform and style plugins in the
#     folders where Qt looks for them (next to the program), and the MinGW runtime DLLs
#     that Qt's DLLs need. Unzipped anywhere, vistrel.exe starts with nothing installed.
# packaging/CheckWindowsZip.cmake checks either.

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON) # the build's debugging information stays in the build folder

if(NOT TARGET vistrel)
  set(CPACK_PACKAGE_NAME vistrel-cli)
  set(CPACK_PACKAGE_FILE_NAME vistrel-cli-${PROJECT_VERSION}-win64)
  install(FILES packaging/README-windows-cli.txt DESTINATION . RENAME README.txt)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_FILE_NAME vistrel-${PROJECT_VERSION}-win64)
install(FILES packaging/README-windows.txt DESTINATION . RENAME README.txt)

# Qt's targets, imported again here: those of Vistrel/ are seen only below that folder.
set(modules Core Gui Widgets PrintSupport)
if(VISTREL_QT_SVG)
  list(APPEND modules Svg) # the track map's SVG export
endif()
find_package(Qt6 REQUIRED COMPONENTS ${modules})
foreach(module IN LISTS modules)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${module} RUNTIME DESTINATION . LIBRARY DESTINATION .)
endforeach()
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin LIBRARY DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin LIBRARY DESTINATION styles)

# Qt's DLLs link the compiler's C++ runtime dynamically; the programs themselves link it
# statically.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(found "${found}" REALPATH)
  install(FILES "${found}" DESTINATION .)
endforeach()

# CPack strips only what it built; Debian's runtime DLLs carry their debugging
# information (libstdc++-6.dll is 23 MB with it).
install(CODE "
  file(GLOB dlls \"\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\${CMAKE_INSTALL_PREFIX}/*/*.dll\")
  foreach(dll IN LISTS dlls)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\")
  endforeach()
")

include(CPack)
