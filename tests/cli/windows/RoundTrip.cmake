# Packs a track folder with vistrel-cli.exe, lists the archive, extracts it elsewhere and
# compares the bytes; every path is given the Windows way (Z:\... is the build machine's
# root under Wine).
#   cmake -DCLI=vistrel-cli.exe -DEMULATOR=wine -DSYSTEM_MESSAGE=system_message.exe
#         -DWORK=<folder> -P RoundTrip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/oval ${WORK}/out)
# A CR LF and a Ctrl+Z (0x1A, end of file to a text-mode reader) must pass unchanged.
string(ASCII 26 ctrlZ)
file(WRITE ${WORK}/oval/oval.trk "track bytes\r\n${ctrlZ} end")
file(WRITE ${WORK}/oval/oval.3do "shape")
file(WRITE ${WORK}/oval/readme.txt "not packed")

# Z:\work\...\oval, with backslashes.
string(REPLACE "/" "\\" windowsWork "Z:${WORK}")

function(run expected)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "vistrel-cli ${ARGN}: status ${status}, wanted ${expected}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(0 dat pack "${windowsWork}\\oval\\")
if(NOT EXISTS ${WORK}/oval/oval.dat)
  message(FATAL_ERROR "no archive written: ${out}${err}")
endif()

run(0 dat list "${windowsWork}\\oval\\oval.dat")
foreach(name oval.trk oval.3do)
  string(FIND "${out}" "${name}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${name} not listed:\n${out}")
  endif()
endforeach()

run(0 dat extract "${windowsWork}/oval/oval.dat" -C "${windowsWork}\\out")
foreach(name oval.trk oval.3do)
  file(READ ${WORK}/oval/${name} packed HEX)
  file(READ ${WORK}/out/${name} extracted HEX)
  if(NOT packed STREQUAL extracted)
    message(FATAL_ERROR "${name} changed on its way through the archive")
  endif()
endforeach()

# A second extraction refuses to replace without --force, naming the Windows path.
run(1 dat extract "${windowsWork}\\oval\\oval.dat" -C "${windowsWork}\\out")
string(FIND "${err}" "${windowsWork}\\out\\oval" at)
if(at LESS 0)
  message(FATAL_ERROR "refusal does not name the Windows path:\n${err}")
endif()

# A missing archive: the path as given and the system's own reason, the text that
# FormatMessageW has for ERROR_FILE_NOT_FOUND (2), on a line of its own.
execute_process(COMMAND ${EMULATOR} ${SYSTEM_MESSAGE} 2 RESULT_VARIABLE status OUTPUT_VARIABLE reason)
if(NOT status EQUAL 0 OR reason STREQUAL "")
  message(FATAL_ERROR "the system has no text for ERROR_FILE_NOT_FOUND (status ${status})")
endif()
run(1 dat list "${windowsWork}\\missing.dat")
set(expected "Couldn't open ${windowsWork}\\missing.dat\n${reason}\n")
if(NOT err STREQUAL expected)
  message(FATAL_ERROR "a missing file's reason is not the system's:\n${err}\nwanted:\n${expected}")
endif()
