# Installing Quillmere like a Linux desktop application, and the Debian package of it.
#
#   lib/quillmere/        the programs and what they find beside them (skin, pointers, samples)
#   bin/                  links to the programs a user starts
#   share/applications/   the menu entry; share/metainfo/ the AppStream description
#   share/icons/hicolor/  the icon in the theme's sizes; share/man/man1/ the manual pages
include(GNUInstallDirs)
if(NOT QUILLMERE_WITH_QT)
  return()
endif()

set(QUILLMERE_APP_DIR lib/quillmere)
set(QUILLMERE_APP_ID example.tarnwick.Quillmere)
set(QUILLMERE_USER_PROGRAMS quillmere)
set(QUILLMERE_PROGRAMS quillmere quillmere-rtfprint MSG2RTF)
if(TARGET quillmere-batch)
  list(APPEND QUILLMERE_PROGRAMS quillmere-batch)
  list(APPEND QUILLMERE_USER_PROGRAMS quillmere-batch)
endif()

install(TARGETS ${QUILLMERE_PROGRAMS} RUNTIME DESTINATION ${QUILLMERE_APP_DIR})
set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${bin}/HAND-M.CUR ${bin}/drag.ico ${bin}/quillmere.png ${bin}/moveup.png
              ${bin}/movedown.png
        DESTINATION ${QUILLMERE_APP_DIR})
install(FILES ${bin}/x/o.cjs DESTINATION ${QUILLMERE_APP_DIR}/x)
install(DIRECTORY ${bin}/Samples DESTINATION ${QUILLMERE_APP_DIR} FILES_MATCHING PATTERN "*.msg")

# The programs find their files beside themselves through /proc/self/exe, so bin/ holds links.
foreach(program IN LISTS QUILLMERE_USER_PROGRAMS)
  install(CODE "
    set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    file(CREATE_LINK \"../${QUILLMERE_APP_DIR}/${program}\" \"\${bin_dir}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin_dir}/${program} -> ../${QUILLMERE_APP_DIR}/${program}\")")
endforeach()

set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/${QUILLMERE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/${QUILLMERE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${QUILLMERE_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
file(GLOB manual_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/*.1)
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `make package`. Library dependencies come from dpkg-shlibdeps; what the
# programs start or read at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Tarnwick <${QUILLMERE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Print many Outlook message files in one go")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmere prints folders of saved Outlook messages (.msg files) on paper or as one PDF per
message, from a window or from a script (quillmere-batch).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillmere)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The message renderer starts its helper process, which comes in a package of its own.
# TIFF and WebP attachments print with Qt's extra picture formats.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-image-formats-plugins")
# Office and OpenDocument attachments print when LibreOffice is there to convert them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2, fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-noto-cjk, cups-client, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress")
include(CPack)
