# SPDX-License-Identifier: GPL-3.0-or-later
# Read by CPack for each generator: the names the Windows packages go by.
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_PACKAGE_FILE_NAME "tabulo-${CPACK_PACKAGE_VERSION}-windows-x86_64")
elseif(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "tabulo-${CPACK_PACKAGE_VERSION}-setup")
endif()
