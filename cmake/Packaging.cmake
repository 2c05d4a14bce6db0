# SPDX-License-Identifier: GPL-3.0-or-later
# What a desktop installs beside the programs: the manual pages, the bash completion and the
# AppStream metainfo; and the Debian package that CPack makes of the whole install
# ('cpack -G DEB' in the build folder, or the target 'package').

set(TWINFOLD_APP_ID "io.github.twinfold.Twinfold" CACHE STRING "The AppStream id of the program")
set(TWINFOLD_DESKTOP_ID "twinfold.desktop")
set(TWINFOLD_RELEASE_DATE "2026-12-20")
set(TWINFOLD_HOMEPAGE "https://github.com/twinfold/twinfold" CACHE STRING "The project's home page")
set(TWINFOLD_SCREENSHOT_URL
    "https://raw.githubusercontent.com/twinfold/twinfold/v${PROJECT_VERSION}/docs/screenshots"
    CACHE STRING "Where the metainfo's screenshots (docs/screenshots/*.png) are published")
set(TWINFOLD_MAINTAINER "The Twinfold developers <twinfold@users.noreply.github.com>"
    CACHE STRING "The maintainer named by the Debian package")

# ---- manual pages ---------------------------------------------------------------------------
install(FILES docs/man/twinfold.1 docs/man/twinfold-scan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- bash completion ------------------------------------------------------------------------
# Where bash-completion loads completions from, as its pkg-config file says, taken relative to
# its prefix so that the install prefix still applies; without it the same place under the
# install prefix.
set(bash_completion_dir "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(BASH_COMPLETION QUIET bash-completion)
  if(BASH_COMPLETION_FOUND)
    pkg_get_variable(bc_dir bash-completion completionsdir)
    pkg_get_variable(bc_prefix bash-completion prefix)
    string(LENGTH "${bc_prefix}/" bc_prefix_length)
    string(SUBSTRING "${bc_dir}" 0 ${bc_prefix_length} bc_dir_head)
    if(bc_prefix AND bc_dir_head STREQUAL "${bc_prefix}/")
      string(SUBSTRING "${bc_dir}" ${bc_prefix_length} -1 bash_completion_dir)
    endif()
  endif()
endif()
set(TWINFOLD_BASH_COMPLETION_DIR "${bash_completion_dir}" CACHE STRING
    "Where the bash completion of twinfold-scan is installed (relative: under the prefix)")
install(FILES assets/twinfold-scan.bash DESTINATION ${TWINFOLD_BASH_COMPLETION_DIR}
        RENAME twinfold-scan)

# ---- AppStream metainfo ---------------------------------------------------------------------
set(TWINFOLD_METAINFO "${CMAKE_CURRENT_BINARY_DIR}/${TWINFOLD_APP_ID}.metainfo.xml")
configure_file(assets/io.github.twinfold.Twinfold.metainfo.xml.in "${TWINFOLD_METAINFO}" @ONLY)
install(FILES "${TWINFOLD_METAINFO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- the Debian package ---------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "twinfold")
set(CPACK_PACKAGE_VENDOR "The Twinfold developers")
set(CPACK_PACKAGE_CONTACT "${TWINFOLD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find duplicate, zero-length and same-name files")
# The long description, one line of the control file per line here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Twinfold searches the folders you choose for duplicate files (equal contents,"
    "whatever their names), zero-length files and files that share a name, and"
    "shows each kind in a window of its own, where they are reviewed, sent to the"
    "trash or renamed. The command twinfold-scan runs the same search from scripts.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TWINFOLD_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TWINFOLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Depends is worked out by dpkg-shlibdeps (dpkg-dev) from the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
