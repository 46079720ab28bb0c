# Installation and the Debian package.
#
#   cmake --install build --prefix /usr        # what the package holds
#   ./package.sh                               # build/package/vodcert_<version>_<arch>.deb
#
# Installed: bin/vodcert, bin/frx; share/vodcert/layouts/ (the layouts the
# programs find as ../share/vodcert/ beside their folder; in the build tree
# copies lie beside each program); share/vodcert/*.frc language files when
# app/languages/ holds any; the desktop entry and hicolor icons; the manual
# pages (frx.1 written from `frx --help` at build time); the copyright and
# changelog files of the package.

include(GNUInstallDirs)

# Installing (and so packaging) copies what is built and builds nothing
# else: the package test runs over a built tree, and package.sh builds first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(FRX_PACKAGE_MAINTAINER "vodcert maintainers <vodcert@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS vodcert frx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_share ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
install(FILES app/layouts/certificate.fr3 app/layouts/template.fr3 DESTINATION ${_share}/layouts)
file(GLOB _languages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/languages/*.frc)
if(_languages)
  install(FILES ${_languages} DESTINATION ${_share})
endif()

install(FILES app/vodcert.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES app/icons/vodcert-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vodcert.png)
endforeach()
install(FILES app/icons/vodcert.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages and the package's changelog, compressed as Debian wants them
# (gzip -9n: best compression, no time stamp in the header).
find_program(FRX_GZIP gzip REQUIRED)
set(_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(app/vodcert.1 ${_doc}/vodcert.1 @ONLY)
configure_file(packaging/changelog ${_doc}/changelog @ONLY)
add_custom_command(
  OUTPUT ${_doc}/frx.1
  COMMAND ${CMAKE_COMMAND} -DFRX=$<TARGET_FILE:frx> -DVERSION=${PROJECT_VERSION} -DOUT=${_doc}/frx.1
          -P ${PROJECT_SOURCE_DIR}/cmake/FrxManPage.cmake
  DEPENDS frx ${PROJECT_SOURCE_DIR}/cmake/FrxManPage.cmake
  COMMENT "Writing the manual page of frx from frx --help"
  VERBATIM)
set(_gz)
foreach(f frx.1 vodcert.1 changelog)
  add_custom_command(
    OUTPUT ${_doc}/${f}.gz
    COMMAND ${FRX_GZIP} -9n -c ${_doc}/${f} > ${_doc}/${f}.gz
    DEPENDS ${_doc}/${f}
    COMMENT "Compressing ${f}")
  list(APPEND _gz ${_doc}/${f}.gz)
endforeach()
add_custom_target(frx_docs ALL DEPENDS ${_gz})
install(FILES ${_doc}/frx.1.gz ${_doc}/vodcert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- Debian package (CPack) -------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${FRX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FRX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driver's profession certificates printed onto pre-printed blanks")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for a driving school: a clerk types the data of a driver's
profession certificate into one Russian-language window, saves and loads it as
a .vod file, and prints it onto a pre-printed A6 booklet blank laid on an A5
sheet through a preview window and the print dialog to a CUPS printer.
.
The package also holds frx, a command-line front to the program's report
engine (drawing, preparing and printing report files, and printing rosters
of certificates from a CSV file).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt 6, zlib1g, libjpeg62-turbo, fontconfig,
# the C++ run time) come from dpkg-shlibdeps with their versions; libcups2 is
# opened when the programs first print, so dpkg-shlibdeps does not see it and
# it is named here. So are the fonts the layouts and the window use: Liberation
# Serif stands in for "Times New Roman" and Wine's Tahoma draws the captions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, fonts-liberation2, fonts-wine, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, cups")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "printer-driver-cups-pdf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
