# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROGRAM=<tabulo> -DFOLDER=<scratch folder> -P libraries-here.cmake:
# fails when the program, started in a folder that holds files named as its
# libraries, loads one of them (Tabulo starts in the folder it lists, which
# may hold anything).
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
foreach(library libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libQt6DBus.so.6 libQt6PrintSupport.so.6
        libqscintilla2_qt6.so.15 liburing.so.2 libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6)
    file(WRITE "${FOLDER}/${library}" "not a library\n")
endforeach()
execute_process(COMMAND "${PROGRAM}" --version WORKING_DIRECTORY "${FOLDER}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${FOLDER}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --version in a folder of fake libraries: ${result}\n${out}${err}")
endif()
