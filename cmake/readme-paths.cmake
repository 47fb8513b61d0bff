# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=<source dir> -P readme-paths.cmake: fails when README.md names
# a path that does not exist: every `quoted` text with a '/' in it and every
# link or image that is no web address, taken from the project's folder.
cmake_minimum_required(VERSION 3.25)

# Quoted texts with a '/' that are no paths of the project: a MIME type, and
# what scripts/release makes.
set(not_paths "text/uri-list" "dist/")

file(READ "${ROOT}/README.md" readme)
# Square brackets would keep CMake from splitting the lists below.
string(REPLACE "[" "<" readme "${readme}")
string(REPLACE "]" ">" readme "${readme}")
# Every quoted span, taken in pairs from the left; those with a "/" and not
# the system's own (an absolute path) are the project's paths.
string(REGEX MATCHALL "`[^`\n]*`" quoted "${readme}")
string(REGEX MATCHALL ">\\([^)\n]+\\)" links "${readme}")
set(paths)
foreach(q IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${q}")
    if(path MATCHES "/" AND NOT path MATCHES "^/" AND NOT path IN_LIST not_paths)
        list(APPEND paths "${path}")
    endif()
endforeach()
foreach(l IN LISTS links)
    string(REGEX REPLACE "^>\\((.*)\\)$" "\\1" path "${l}")
    string(REGEX REPLACE "#.*$" "" path "${path}")
    if(NOT path MATCHES "^[a-z]+:" AND NOT path STREQUAL "")
        list(APPEND paths "${path}")
    endif()
endforeach()
list(REMOVE_DUPLICATES paths)

set(missing)
foreach(path IN LISTS paths)
    if(NOT EXISTS "${ROOT}/${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
list(LENGTH paths checked)
if(missing)
    list(JOIN missing "\n  " shown)
    message(FATAL_ERROR "README.md names paths that do not exist:\n  ${shown}")
endif()
message(STATUS "README.md: all ${checked} paths it names exist")
