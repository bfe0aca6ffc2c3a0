# Installation and the Debian package on Linux.
#
# Layout under the prefix (/usr in the package):
#   lib/haldrix/      haldrix, haldrix-cli (and haldrix-cli-device) and libFT9DebugLib-simulated.so,
#                     side by side as in the build tree: each program finds the programmer
#                     library (and haldrix-cli its device program) in its own folder
#   bin/              symbolic links to the two programs (the programs resolve the link
#                     to their real folder)
#   share/applications (haldrix.desktop), share/icons/hicolor, share/metainfo,
#   share/mime/packages, share/doc/haldrix (copyright, changelog.gz), share/man/man1 (the
#   manual pages of both programs, compressed)
# A vendor libFT9DebugLib.so (system folders or lib/haldrix/) is taken before the simulated one.
include(GNUInstallDirs)

set(HALDRIX_APP_ID com.tarvosyn.Haldrix)
set(HALDRIX_PRIVATE_DIR lib/haldrix) # not multiarch: the programs are not for other packages to link
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)

set(private_targets)
foreach(target haldrix haldrix-cli haldrix-cli-device ft9sim)
  if(TARGET ${target})
    list(APPEND private_targets ${target})
  endif()
endforeach()
install(TARGETS ${private_targets} RUNTIME DESTINATION ${HALDRIX_PRIVATE_DIR}
                                   LIBRARY DESTINATION ${HALDRIX_PRIVATE_DIR} NAMELINK_SKIP)

# The links in bin/, made in the build tree and installed as links.
set(link_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${link_dir})
foreach(program haldrix haldrix-cli)
  if(TARGET ${program})
    file(RELATIVE_PATH to_private ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${HALDRIX_PRIVATE_DIR}/${program})
    file(CREATE_LINK ${to_private} ${link_dir}/${program} SYMBOLIC)
    install(FILES ${link_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The version everywhere is the project's: the AppStream release and the changelog.
set(generated_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging_dir}/${HALDRIX_APP_ID}.metainfo.xml.in ${generated_dir}/${HALDRIX_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_dir}/changelog.in ${generated_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${generated_dir}/changelog OUTPUT_FILE ${generated_dir}/changelog.gz
                RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of the package changelog failed")
endif()
foreach(page haldrix.1 haldrix-cli.1)
  configure_file(${packaging_dir}/${page} ${generated_dir}/${page} COPYONLY)
  execute_process(COMMAND gzip -9 -n -c ${generated_dir}/${page} OUTPUT_FILE ${generated_dir}/${page}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of the manual page ${page} failed")
  endif()
  install(FILES ${generated_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The launcher is haldrix.desktop, so that "gtk-launch haldrix" finds it.
install(FILES ${packaging_dir}/haldrix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated_dir}/${HALDRIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/copyright ${generated_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/haldrix)
install(FILES ${packaging_dir}/${HALDRIX_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${HALDRIX_APP_ID}.xml)
install(FILES ${packaging_dir}/${HALDRIX_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging_dir}/${HALDRIX_APP_ID}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${HALDRIX_APP_ID}.png)
endforeach()

# cpack -G DEB
set(CPACK_PACKAGE_NAME haldrix)
set(CPACK_PACKAGE_VENDOR Tarvosyn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Flash programmer for FT90x microcontrollers")
# One text (a list would join its parts with ";"); CPack indents its lines for the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Loads Intel HEX and raw BIN images and writes, verifies and erases the\n"
       "flash of FT900 family microcontrollers through the FT9DebugLib programmer\n"
       "library, or without one drives a simulated FT900 target. Includes the\n"
       "window program haldrix and the command-line program haldrix-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvosyn <support@tarvosyn.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_STRIP_FILES ON) # the programs and the library go into the package stripped
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # the Qt and C++ runtime packages, from the programs' links
# The window's display: X11's platform plugin comes with libqt6gui6 (a dependency through the
# links above); a Wayland session uses Qt's own Wayland plugin where it is installed.
# haldrix-cli opens the PostgreSQL client at run time, for a postgresql:// database alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libpq5")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebWithoutLdconfig.cmake) # no ldconfig scripts
include(CPack)
