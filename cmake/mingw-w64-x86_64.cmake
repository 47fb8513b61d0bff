# SPDX-License-Identifier: GPL-3.0-or-later
# Toolchain for the 64-bit Windows build with Debian's mingw-w64 (posix threads), against a Qt
# for Windows built with it (scripts/windows makes or finds one). Its folder is the cache entry
# or environment variable QT_MINGW_PREFIX, /opt/qt6-mingw by default. The tests and the
# programs the build runs go through Wine (cmake/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT QT_MINGW_PREFIX)
    if(DEFINED ENV{QT_MINGW_PREFIX})
        set(QT_MINGW_PREFIX "$ENV{QT_MINGW_PREFIX}")
    else()
        set(QT_MINGW_PREFIX /opt/qt6-mingw)
    endif()
endif()
set(QT_MINGW_PREFIX "${QT_MINGW_PREFIX}" CACHE PATH "Qt for Windows (built with mingw-w64)")
# try_compile projects get the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QT_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${QT_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build-time tools (moc, rcc, uic) are the host's own.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Qt's host tools")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Qt's host CMake packages")
endif()

# The compiler's own DLLs (libstdc++, libgcc, winpthread), for Wine's path and the packages.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE _tabulo_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_tabulo_gcc_dlls "${_tabulo_libstdcxx}" DIRECTORY)
set(TABULO_MINGW_RUNTIME_DIRS "${_tabulo_gcc_dlls}" /usr/x86_64-w64-mingw32/lib
    CACHE STRING "Folders of the compiler's run-time DLLs")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${QT_MINGW_PREFIX}")
