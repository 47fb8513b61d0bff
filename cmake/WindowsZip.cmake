# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack after it made the packages: the zip once more, the same to the
# byte from the same commit (cmake/reproducible-zip), where CPack's own takes
# the files in the order the disk lists them and each file's owner.
if(CPACK_GENERATOR STREQUAL "ZIP")
    foreach(zip IN LISTS CPACK_PACKAGE_FILES)
        execute_process(COMMAND "${CPACK_TABULO_PYTHON}" "${CPACK_TABULO_REPRODUCIBLE_ZIP}" "${zip}"
            "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
