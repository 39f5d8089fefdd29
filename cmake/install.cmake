# make install and make package: the door, hxqtool and hxquorvx-view, their man pages, the
# bundled question file and the sysop's guide; a Debian package whose Depends come from the
# programs' libraries, versioned as the project (and hxquorvx --version) is.
include(GNUInstallDirs)

install(TARGETS hxquorvx hxqtool hxquorvx-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/HXQUORVX.DAT DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvex)

# Man pages go in compressed, as Debian has them.
set(man_pages hxquorvx.1 hxqtool.1 hxquorvx-view.1)
set(man_gz)
foreach(page ${man_pages})
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_gz ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/deploying.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed trivia door for HALCYX bulletin boards")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Quorvex is a BBS door: the board's host starts it for one caller, it plays a timed\n"
       "multiple-choice trivia game, keeps a top-ten table that the host shows as a bulletin\n"
       "and hands the caller back with an exit code. Callers come by telnet, by a socket the\n"
       "host passes on (DOOR32.SYS), or by a modem on a serial port.")
set(CPACK_PACKAGE_CONTACT "Quorvex maintainers <maintainers@quorvex.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
