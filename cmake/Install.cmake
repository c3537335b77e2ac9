# Installing Quillmere like a Linux desktop application, and the Debian package of it.
#
#   lib/quillmere/        the programs and what they find beside them (skin, pointers, samples)
#   bin/                  links to the programs a user starts, each with its manual page
#   share/applications/   the menu entry; share/metainfo/ the AppStream description
#   share/mime/packages/  the message file type, which Debian's MIME database lacks
#   share/icons/hicolor/  the icon in the theme's sizes; share/man/man1/ the manual pages
#   share/doc/quillmere/  the copyright and the changelog
include(GNUInstallDirs)
if(NOT QUILLMERE_WITH_QT)
  return()
endif()

set(QUILLMERE_APP_DIR lib/quillmere)
set(QUILLMERE_PROGRAMS quillmere quillmere-rtfprint MSG2RTF)
# bin/NAME -> lib/quillmere/PROGRAM. The window starts MSG2RTF and the print program by their
# own names in its folder; on the command path MSG2RTF takes a Linux name.
set(QUILLMERE_USER_PROGRAMS quillmere quillmere-rtfprint)
set(QUILLMERE_USER_NAMES quillmere quillmere-rtfprint)
list(APPEND QUILLMERE_USER_PROGRAMS MSG2RTF)
list(APPEND QUILLMERE_USER_NAMES quillmere-msg2rtf)
if(TARGET quillmere-batch)
  list(APPEND QUILLMERE_PROGRAMS quillmere-batch)
  list(APPEND QUILLMERE_USER_PROGRAMS quillmere-batch)
  list(APPEND QUILLMERE_USER_NAMES quillmere-batch)
endif()

install(TARGETS ${QUILLMERE_PROGRAMS} RUNTIME DESTINATION ${QUILLMERE_APP_DIR})
set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${bin}/HAND-M.CUR ${bin}/drag.ico ${bin}/quillmere.png ${bin}/moveup.png
              ${bin}/movedown.png
        DESTINATION ${QUILLMERE_APP_DIR})
install(FILES ${bin}/x/o.cjs DESTINATION ${QUILLMERE_APP_DIR}/x)
install(DIRECTORY ${bin}/Samples DESTINATION ${QUILLMERE_APP_DIR} FILES_MATCHING PATTERN "*.msg")

# The programs find their files beside themselves through /proc/self/exe, so bin/ holds links.
foreach(program name IN ZIP_LISTS QUILLMERE_USER_PROGRAMS QUILLMERE_USER_NAMES)
  install(CODE "
    set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    file(CREATE_LINK \"../${QUILLMERE_APP_DIR}/${program}\" \"\${bin_dir}/${name}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin_dir}/${name} -> ../${QUILLMERE_APP_DIR}/${program}\")")
endforeach()

set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/${QUILLMERE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${desktop}/${QUILLMERE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/share/${QUILLMERE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/${QUILLMERE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop}/${QUILLMERE_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${QUILLMERE_APP_ID}.xml)
install(DIRECTORY ${QUILLMERE_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Manual pages carry the version; they, and the changelog Release.cmake writes, are installed
# compressed as Debian's policy asks (gzip -9n: no name or time inside, so builds repeat).
set(compressed)
function(quillmere_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
file(GLOB manual_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/*.1.in)
set(manual_pages_gz)
foreach(page IN LISTS manual_pages)
  get_filename_component(name ${page} NAME_WLE)
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  quillmere_gzip(${CMAKE_BINARY_DIR}/man/${name} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  list(APPEND manual_pages_gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
quillmere_gzip(${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_target(quillmere_compressed ALL DEPENDS ${compressed})
install(FILES ${manual_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmere)

# The Debian package: `make package`. Library dependencies come from dpkg-shlibdeps; what the
# programs start or read at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Tarnwick <${QUILLMERE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Print many Outlook message files in one go")
# Lines of the description stay under 80 columns (lintian).
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmere prints folders of saved Outlook messages (.msg files) on paper or as
one PDF per message, from a window or from a script (quillmere-batch).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnwick.example/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The message renderer starts its helper process, which comes in a package of its own.
# TIFF and WebP attachments print with Qt's extra picture formats.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-image-formats-plugins")
# Office and OpenDocument attachments print when LibreOffice is there to convert them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2, fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-noto-cjk, fonts-noto-color-emoji, cups-client, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress")
include(CPack)
