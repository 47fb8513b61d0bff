# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages (see docs/windows.md): what `cmake --install` puts in
# the program's folder, and CPack's portable zip and NSIS installer of it.
# `cmake --build <dir> --target package` makes both.

# tabulo.exe with everything it loads beside it: Qt's and QScintilla's DLLs,
# Qt's windows platform and Vista style, the compiler's run-time DLLs and
# Qt's own texts in Russian. No DLL path is needed to start it.
foreach(qt_module Core Gui Widgets PrintSupport)
    install(FILES $<TARGET_FILE:Qt6::${qt_module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

get_filename_component(qscintilla_lib_dir "${QScintilla_LIBRARY}" DIRECTORY)
find_file(TABULO_QSCINTILLA_DLL qscintilla2_qt6.dll
    HINTS "${qscintilla_lib_dir}" "${qscintilla_lib_dir}/../bin" NO_DEFAULT_PATH)
if(NOT TABULO_QSCINTILLA_DLL)
    message(FATAL_ERROR "qscintilla2_qt6.dll is not beside ${QScintilla_LIBRARY}")
endif()
install(FILES "${TABULO_QSCINTILLA_DLL}" DESTINATION .)

foreach(dll libstdc++-6 libgcc_s_seh-1 libwinpthread-1)
    find_file(TABULO_RUNTIME_${dll} ${dll}.dll HINTS ${TABULO_MINGW_RUNTIME_DIRS}
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT TABULO_RUNTIME_${dll})
        message(FATAL_ERROR "${dll}.dll not found in TABULO_MINGW_RUNTIME_DIRS (${TABULO_MINGW_RUNTIME_DIRS})")
    endif()
    install(FILES "${TABULO_RUNTIME_${dll}}" DESTINATION .)
endforeach()

# Qt's catalogues are the same on every platform: the host's (Debian's
# qt6-translations-l10n) serve.
find_file(TABULO_QTBASE_RU qtbase_ru.qm
    HINTS "${QT_HOST_PATH}/share/qt6/translations" /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TABULO_QTBASE_RU)
    message(FATAL_ERROR "qtbase_ru.qm not found: install qt6-translations-l10n")
endif()
install(FILES "${TABULO_QTBASE_RU}" DESTINATION translations)
# Debian's compiler DLLs keep their symbols (libstdc++ is 23 MB so): the
# program's folder gets every DLL stripped.
install(CODE "
    file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(dll IN LISTS dlls)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
")
# Qt finds its plugins and texts relative to the program's folder.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/qt.conf" "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/qt.conf" DESTINATION .)
# The licence, the notices of what the folder carries and their licence
# texts, named so that Windows opens them.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
install(FILES "${PROJECT_SOURCE_DIR}/THIRD-PARTY.md" DESTINATION . RENAME THIRD-PARTY.txt)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/licenses" DESTINATION .)

# Both packages: the zip holds one folder named after it; the installer is
# tabulo-VERSION-setup.exe (cmake/WindowsPackageNames.cmake names each).
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Tabulo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TABULO_ABOUT_AUTHOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a folder's contents into a plain text list of file names")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tabulo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tabulo)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/WindowsPackageNames.cmake")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The zip written again in a fixed order, times and modes (cmake/WindowsZip.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_TABULO_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_TABULO_REPRODUCIBLE_ZIP "${CMAKE_CURRENT_LIST_DIR}/reproducible-zip")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake")

# The installer (cmake/NSIS.template.in, which CPack takes from the module
# path in place of its own): per user by default, /AllUsers for every user.
# Its licence page shows the GPL and, under it, the notices.
set(CPACK_NSIS_PACKAGE_NAME Tabulo)
set(CPACK_NSIS_DISPLAY_NAME "Tabulo")
set(CPACK_NSIS_MUI_ICON "${PROJECT_BINARY_DIR}/resources/tabulo.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_BINARY_DIR}/resources/tabulo.ico")
set(CPACK_NSIS_URL_INFO_ABOUT "${TABULO_ABOUT_WEB}")
set(CPACK_NSIS_CONTACT "${TABULO_ABOUT_MAIL1}")
# A 64-bit installer (Debian's NSIS has the stubs), so that it runs where the
# program runs, Wine without its 32-bit half included, and installs into the
# 64-bit Program Files; Unicode, as the registry and the Start menu hold Russian text.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_TABULO_COPYRIGHT "© ${TABULO_COPYRIGHT_YEAR} ${TABULO_ABOUT_AUTHOR}")
# UTF-8 with its mark, which NSIS needs to read it as UTF-8.
set(CPACK_TABULO_LICENSE_PAGE "${PROJECT_BINARY_DIR}/packaging/installer-licence.txt")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" tabulo_licence)
file(READ "${PROJECT_SOURCE_DIR}/THIRD-PARTY.md" tabulo_notices)
string(ASCII 239 187 191 tabulo_bom)
file(CONFIGURE OUTPUT "${CPACK_TABULO_LICENSE_PAGE}"
    CONTENT "${tabulo_bom}${tabulo_licence}\n\n${tabulo_notices}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/THIRD-PARTY.md")
