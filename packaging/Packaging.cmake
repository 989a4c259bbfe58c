# The Debian package of Vistrel: in a Release or RelWithDebInfo build (CI makes it from the
# dev build), cpack -G DEB makes
# vistrel_<version>_<arch>.deb with everything the install rules put under the prefix
# (/usr), the copyright file and the changelog. Dependencies are taken from the
# libraries the programs link (dpkg-shlibdeps), plus the Qt plug-ins they load.

set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR Kelto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera editor for GPL tracks")
# Lines of at most 79 characters: the control file indents them by one.
set(CPACK_PACKAGE_DESCRIPTION
  "Vistrel edits the trackside television cameras of the racing game GPL: it
opens a track's camera file (.cam), loose in the track folder or inside the
track archive (.dat), lists the cameras in the groups TV1, TV2 and Pitlane,
and edits their placement, switch longitude and mode, with undo, copy and
paste, a coverage view and checks for likely mistakes.

The command-line tool vistrel-cli shows, checks, exports and imports the
cameras and lists, extracts and packs track archives from a shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VISTREL_PACKAGE_MAINTAINER "Kelto <kelto@users.noreply.github.com>" CACHE STRING
  "Maintainer field of the Debian package: name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VISTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Programs in section games belong in /usr/games; an editor of game files is an editor.
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kelto/Vistrel")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen by dpkg-shlibdeps: the SVG icon engine (the window
# icon) and the platform plug-ins (xcb, wayland, offscreen).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")

# Release and RelWithDebInfo builds are hardened as Debian builds its packages
# (dpkg-buildflags with hardening=+all): fortified libc calls, stack protector, read-only
# relocations bound at start. Not under the sanitizers, whose interceptors the fortified
# calls would bypass.
option(VISTREL_HARDENING "Harden Release and RelWithDebInfo builds (fortify, stack protector, relro, bindnow)" ON)
if(VISTREL_HARDENING AND NOT VISTREL_SANITIZE AND NOT VISTREL_FUZZ)
  set(hardened $<CONFIG:Release,RelWithDebInfo>)
  target_compile_definitions(vistrel_flags INTERFACE $<${hardened}:_FORTIFY_SOURCE=2>)
  target_compile_options(vistrel_flags INTERFACE $<${hardened}:-fstack-protector-strong>)
  target_link_options(vistrel_flags INTERFACE $<${hardened}:LINKER:-z,relro,-z,now>)
endif()

# The copyright file (machine-readable) and the changelog, where Debian keeps them.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vistrel)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(package-changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${doc_dir})

include(CPack)
