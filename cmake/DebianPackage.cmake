# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of what `cmake --install` puts under /usr (see
# docs/installing.md): `cmake --build <dir> --target package`. Besides the
# program and its desktop files it holds what Debian asks of every package:
# the copyright file, the changelog and the manual page.

set(tabulo_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/tabulo")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in "${PROJECT_BINARY_DIR}/packaging/copyright" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
# Compressed without a name or a time in them, so that two builds agree.
set(tabulo_gzipped)
foreach(pair "changelog;${PROJECT_BINARY_DIR}/packaging/changelog" "tabulo.1;${PROJECT_SOURCE_DIR}/packaging/tabulo.1")
    list(GET pair 0 name)
    list(GET pair 1 file)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/packaging/${name}.gz"
        COMMAND gzip -9n -c "${file}" > "${PROJECT_BINARY_DIR}/packaging/${name}.gz"
        DEPENDS "${file}"
        VERBATIM)
    list(APPEND tabulo_gzipped "${PROJECT_BINARY_DIR}/packaging/${name}.gz")
endforeach()
add_custom_target(tabulo_package_docs ALL DEPENDS ${tabulo_gzipped})
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright" "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION "${tabulo_doc_dir}")
install(FILES "${PROJECT_BINARY_DIR}/packaging/tabulo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TABULO_ABOUT_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${TABULO_ABOUT_AUTHOR} <${TABULO_ABOUT_MAIL1}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a folder's contents into a plain text list of file names")
set(CPACK_PACKAGE_DESCRIPTION "Tabulo lists a folder's files as plain text, one name per line,
optionally with sizes and without chosen extensions, ready to edit and save.
Its interface is in Russian.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TABULO_ABOUT_WEB}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program links no Qt SVG: its own images are drawn into it at build
# time. Recommended: the desktop's own file dialog, a native Wayland window,
# Qt's texts in Russian, the font that stands in for the original one, and
# Qt's SVG icon engine for an icon theme drawn in SVG (the tree's and the
# menu's theme icons).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-xdgdesktopportal-platformtheme, qt6-wayland, qt6-translations-l10n, fonts-liberation, libqt6svg6")
set(CPACK_STRIP_FILES ON)
