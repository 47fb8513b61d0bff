# SPDX-License-Identifier: GPL-3.0-or-later
# The build-time tools that draw the SVG images. They need Qt SVG and run on
# the machine that builds: included by resources/CMakeLists.txt in a native
# build, and by resources/host/ (a build of its own with the host's compiler
# and Qt) when cross-compiling.
foreach(tool render_images render_icon)
    add_executable(tabulo_${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp ${CMAKE_CURRENT_LIST_DIR}/argb.h)
    target_link_libraries(tabulo_${tool} PRIVATE Qt6::Gui Qt6::Svg)
    target_include_directories(tabulo_${tool} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
    # The project's warning flags; the host tools' own build has the plain ones.
    if(TARGET tabulo_warning_flags)
        target_link_libraries(tabulo_${tool} PRIVATE tabulo_warning_flags)
    elseif(NOT MSVC)
        target_compile_options(tabulo_${tool} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    endif()
endforeach()
