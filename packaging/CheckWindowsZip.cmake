# Checks the Windows release archive that cpack -G ZIP made in the Windows build:
# it holds vistrel-cli.exe and README.txt and nothing else, and the program imports only
# DLLs that every Windows has (no libstdc++, libgcc or winpthread beside it).
#   cmake -DZIP=build-windows/vistrel-cli-<version>-win64.zip
#         -DOBJDUMP=x86_64-w64-mingw32-objdump -P packaging/CheckWindowsZip.cmake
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
if(NOT files STREQUAL "README.txt;vistrel-cli.exe")
  message(FATAL_ERROR "${ZIP} holds ${files}, wanted README.txt and vistrel-cli.exe")
endif()

execute_process(COMMAND ${OBJDUMP} -p "${unpacked}/vistrel-cli.exe" RESULT_VARIABLE status OUTPUT_VARIABLE headers)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read vistrel-cli.exe")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "vistrel-cli.exe imports no DLL at all: not a Windows program?")
endif()
# The system's own DLLs; the C runtime msvcrt.dll is one of them.
set(system "^(kernel32|msvcrt|shell32|user32|advapi32|ws2_32|bcrypt|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "${system}")
    message(FATAL_ERROR "vistrel-cli.exe needs ${dll}, which Windows does not have: link it statically")
  endif()
  list(APPEND names ${dll})
endforeach()
file(REMOVE_RECURSE "${unpacked}")
message(STATUS "${ZIP}: README.txt and vistrel-cli.exe, importing only ${names}")
