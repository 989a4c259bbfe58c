# Checks a Windows release archive that cpack -G ZIP made in a Windows build:
#   - vistrel-cli-<version>-win64.zip holds vistrel-cli.exe and README.txt and nothing else,
#     and the program imports only DLLs that every Windows has (no libstdc++, libgcc or
#     winpthread beside it);
#   - vistrel-<version>-win64.zip holds the editor, the tool, README.txt and the Windows
#     platform plugin, and every program and DLL in it imports only system DLLs or DLLs
#     that the archive itself holds beside the programs (Qt's, Qt6Svg.dll among them when
#     the editor was built with Qt SVG, and the MinGW runtime).
#   cmake -DZIP=build-windows/vistrel-cli-<version>-win64.zip
#         -DOBJDUMP=x86_64-w64-mingw32-objdump -P packaging/CheckWindowsZip.cmake
cmake_minimum_required(VERSION 3.22)
get_filename_component(ZIP "${ZIP}" ABSOLUTE)
if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "no release archive ${ZIP}")
endif()
get_filename_component(folder "${ZIP}" DIRECTORY)
get_filename_component(name "${ZIP}" NAME_WLE)
set(unpacked "${folder}/${name}-check")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${unpacked}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZIP} cannot be unpacked")
endif()

file(GLOB_RECURSE files RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT files)
if(name MATCHES "^vistrel-cli-")
  if(NOT files STREQUAL "README.txt;vistrel-cli.exe")
    message(FATAL_ERROR "${ZIP} holds ${files}, wanted README.txt and vistrel-cli.exe")
  endif()
else()
  foreach(wanted README.txt vistrel.exe vistrel-cli.exe platforms/qwindows.dll)
    if(NOT wanted IN_LIST files)
      message(FATAL_ERROR "${ZIP} holds no ${wanted}")
    endif()
  endforeach()
endif()

# The DLLs that the programs may find beside them: those at the archive's top level.
set(beside "")
foreach(file IN LISTS files)
  if(file MATCHES "^[^/]+\\.dll$")
    string(TOLOWER "${file}" lower)
    list(APPEND beside "${lower}")
  endif()
endforeach()

# The system's own DLLs; the C runtime msvcrt.dll is one of them.
set(system "^(kernel32|msvcrt|shell32|user32|advapi32|ws2_32|bcrypt|ntdll|ucrtbase|gdi32|shcore|ole32|oleaut32|comdlg32|imm32|winmm|version|netapi32|userenv|uxtheme|dwmapi|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|shlwapi|setupapi|winspool\\.drv|mpr|authz|wtsapi32|uiautomationcore|api-ms-win-[a-z0-9-]+)(\\.dll)?$")
set(summary "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "\\.(exe|dll)$")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -p "${unpacked}/${file}" RESULT_VARIABLE status OUTPUT_VARIABLE headers)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  if(NOT imports)
    message(FATAL_ERROR "${file} imports no DLL at all: not a Windows program?")
  endif()
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(lower MATCHES "${system}")
      continue()
    endif()
    if(file STREQUAL "vistrel-cli.exe" OR NOT lower IN_LIST beside)
      message(FATAL_ERROR "${file} needs ${dll}, which neither Windows nor the archive has")
    endif()
  endforeach()
  list(APPEND summary ${file})
endforeach()
file(REMOVE_RECURSE "${unpacked}")
list(LENGTH files count)
message(STATUS "${ZIP}: ${count} files; ${summary} import only Windows's DLLs or the archive's own")
