# Manual pages made at build time from the programs' own --help and --version with
# help2man (packaging/make-manpage.sh), installed gzipped into man1.
#
#   vistrel_add_manpage(<target> "<what it is>" [COMMANDS] [INCLUDES <file.h2m>...])

set(VISTREL_MANPAGES AUTO CACHE STRING
  "Make the manual pages with help2man: ON, OFF, or AUTO (when help2man is found)")
set_property(CACHE VISTREL_MANPAGES PROPERTY STRINGS AUTO ON OFF)

find_program(HELP2MAN_EXECUTABLE help2man)
if(WIN32)
  # help2man runs the built program, which a build for Windows cannot do here; and
  # Windows has no man1.
  set(VISTREL_WITH_MANPAGES OFF)
elseif(VISTREL_MANPAGES STREQUAL "AUTO")
  if(HELP2MAN_EXECUTABLE)
    set(VISTREL_WITH_MANPAGES ON)
  else()
    set(VISTREL_WITH_MANPAGES OFF)
    message(STATUS "help2man not found: no manual pages (apt-get install help2man)")
  endif()
elseif(VISTREL_MANPAGES)
  if(NOT HELP2MAN_EXECUTABLE)
    message(FATAL_ERROR "VISTREL_MANPAGES is ON but help2man is not installed (apt-get install help2man)")
  endif()
  set(VISTREL_WITH_MANPAGES ON)
else()
  set(VISTREL_WITH_MANPAGES OFF)
endif()

function(vistrel_add_manpage target description)
  if(NOT VISTREL_WITH_MANPAGES)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 PAGE "COMMANDS" "" "INCLUDES")
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1.gz)
  set(options)
  if(PAGE_COMMANDS)
    list(APPEND options --commands)
  endif()
  set(includes)
  foreach(include IN LISTS PAGE_INCLUDES)
    list(APPEND includes ${CMAKE_CURRENT_SOURCE_DIR}/${include})
  endforeach()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            bash ${PROJECT_SOURCE_DIR}/packaging/make-manpage.sh
            ${page} $<TARGET_FILE:${target}> "${description}" ${options} ${includes}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/packaging/make-manpage.sh ${includes}
    COMMENT "Manual page ${target}(1) from ${target} --help"
    VERBATIM)
  add_custom_target(${target}-manpage ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
