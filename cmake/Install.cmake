if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/InstallWindows.cmake)
  return()
endif()

# cmake --install puts both programs, the desktop entry, the icon and the udev example under the prefix.
include(GNUInstallDirs)
set(TRELVIN2_SYSTEMD_UNIT_DIR /lib/systemd/system CACHE PATH "Where the systemd units go")
if(TARGET trelvin2-rs232)
  install(TARGETS trelvin2-rs232 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET trelvin2-cli)
  install(TARGETS trelvin2-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET trelvin2-sim)
  install(TARGETS trelvin2-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/trelvin2-rs232.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/trelvin2-rs232.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/docs/udev/99-trelvin2.rules
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/udev OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
# For software centres, beside the desktop entry.
set(TRELVIN2_METAINFO ${CMAKE_SOURCE_DIR}/packaging/de.trelvin.trelvin2_rs232.metainfo.xml)
install(FILES ${TRELVIN2_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/trelvin2-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/_trelvin2-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The station as a service, one instance per station file (/etc/trelvin2/NAME.station); where
# Debian 12's systemd looks for the units of packages.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/trelvin2-station@.service
        DESTINATION ${TRELVIN2_SYSTEMD_UNIT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/station/line1.station DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The changelog and the metainfo list the releases; their newest must be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^trelvin2-rs232 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()
file(READ ${TRELVIN2_METAINFO} metainfo)
if(NOT metainfo MATCHES "<releases>[ \n]*<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "${TRELVIN2_METAINFO}: the newest release is not version ${PROJECT_VERSION}")
endif()

# Manual pages (English, and German under de/) and the changelog, compressed as Debian wants
# them: gzip -9n, without the file's name and time, so that a rebuild gives the same bytes.
set(compressed "")
foreach(page trelvin2-rs232 trelvin2-cli trelvin2-sim)
  foreach(lang en de)
    if(lang STREQUAL "en")
      set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1)
      set(mandir ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(source ${CMAKE_SOURCE_DIR}/docs/man/${lang}/${page}.1)
      set(mandir ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
    endif()
    set(gz ${CMAKE_BINARY_DIR}/man/${lang}/${page}.1.gz)
    add_custom_command(OUTPUT ${gz} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/${lang}
                       COMMAND gzip -9n -c ${source} > ${gz} DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${gz})
    install(FILES ${gz} DESTINATION ${mandir})
  endforeach()
endforeach()
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
list(APPEND compressed ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(trelvin2_compressed_docs ALL DEPENDS ${compressed})

# A Debian package: cpack -G DEB in the build directory (scripts/test-package builds it from
# the tested Release build, checks it with lintian and installs it into a clean Debian).
set(CPACK_PACKAGE_NAME trelvin2-rs232)
set(CPACK_PACKAGE_CONTACT "trelvin2-rs232 maintainers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sets the serial parameters of the Trelvin 2 through its boot loader")
set(CPACK_PACKAGE_DESCRIPTION [=[The Trelvin 2 is a serial-to-I2C interface built on a PIC18F1320. This
package sets the baud rate (300 to 115200) and framing (8N1, 8E1, 8O1) under
which the device talks RS232 from then on: it catches the device's boot
loader after a reset, unlocks it, rewrites the flash row of the device's
settings and starts its firmware. The user interface is German.

The package holds three programs:
 * trelvin2-rs232, the desktop tool (Qt);
 * trelvin2-cli, the same update from a terminal, for scripts and production
   lines, with bash and zsh completion;
 * trelvin2-sim, a Trelvin 2 in software on a pseudo-terminal.
The simulator lets the tools be tried and tested without hardware.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the windows ask for by their look (Qt's xcb platform plugin comes with libqt6gui6,
# which shlibdeps finds).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# The programs without their symbols; a Release build has no debug information to keep.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
