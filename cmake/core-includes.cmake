# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=<source dir> -P core-includes.cmake: fails when a file of core/
# includes anything but the standard library, Qt Core or core/ itself: the
# rules stand on no system header (<windows.h>, <sys/stat.h>) and no other
# folder of ours.
cmake_minimum_required(VERSION 3.25)

file(GLOB sources "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
set(wrong)
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" name "${line}")
        # "core/...": our own rules. <name>: the standard library (no dot, no
        # folder) or Qt Core (QtCore/ or a Q class).
        if(name MATCHES "^\"core/[^\"]+\"" OR name MATCHES "^<[a-z_]+>" OR name MATCHES "^<(QtCore/)?Q[A-Za-z]+>")
            continue()
        endif()
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        list(APPEND wrong "${shown}: ${name}")
    endforeach()
endforeach()
if(wrong)
    list(JOIN wrong "\n  " shown)
    message(FATAL_ERROR "core/ includes what is not a rule's:\n  ${shown}")
endif()
