# SPDX-License-Identifier: GPL-3.0-or-later
# Finds QScintilla built for Qt 6 and defines the imported target
# QScintilla::QScintilla. Debian's libqscintilla2-qt6-dev ships no CMake
# package of its own; its header folder is Qsci under Qt's include folder.
#
# Sets QScintilla_FOUND, QScintilla_INCLUDE_DIR and QScintilla_LIBRARY. A
# hint for other layouts: -DQScintilla_ROOT=<prefix>.

find_package(Qt6 QUIET COMPONENTS Widgets PrintSupport)

# Qt's own include folder, where distributions put Qsci/.
set(_qsci_hints)
if(TARGET Qt6::Core)
    get_target_property(_qsci_qt_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    foreach(_dir IN LISTS _qsci_qt_includes)
        list(APPEND _qsci_hints "${_dir}" "${_dir}/..")
    endforeach()
endif()

find_path(QScintilla_INCLUDE_DIR
    NAMES Qsci/qsciscintilla.h
    HINTS ${_qsci_hints}
    PATH_SUFFIXES qt6 x86_64-linux-gnu/qt6 aarch64-linux-gnu/qt6)
find_library(QScintilla_LIBRARY
    NAMES qscintilla2_qt6 qscintilla2_qt6d)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QScintilla
    REQUIRED_VARS QScintilla_LIBRARY QScintilla_INCLUDE_DIR Qt6Widgets_FOUND Qt6PrintSupport_FOUND)

if(QScintilla_FOUND AND NOT TARGET QScintilla::QScintilla)
    add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
    # The library is built on Qt Widgets and Qt Print Support (its printer
    # class); a static build needs both linked in, a shared one names them.
    set_target_properties(QScintilla::QScintilla PROPERTIES
        IMPORTED_LOCATION "${QScintilla_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${QScintilla_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::PrintSupport")
    if(WIN32)
        # Its headers import the symbols from the DLL unless told otherwise.
        set_property(TARGET QScintilla::QScintilla APPEND PROPERTY
            INTERFACE_COMPILE_DEFINITIONS QSCINTILLA_DLL)
    endif()
endif()

mark_as_advanced(QScintilla_INCLUDE_DIR QScintilla_LIBRARY)
unset(_qsci_hints)
unset(_qsci_qt_includes)
