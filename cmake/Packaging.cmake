# SPDX-License-Identifier: GPL-3.0-or-later
# What a desktop installs beside the programs: the manual pages, the bash completion, the
# MIME type of saved lists, the AppStream metainfo and each package's documents; and the two
# Debian packages that CPack makes of the install ('cpack -G DEB' in the build folder, or the
# target 'package'):
#   twinfold-scan  the command line: twinfold-scan, its manual page, its completion, json.md
#   twinfold       the windows: twinfold, its manual page, the desktop entry, the icons, the
#                  MIME type and the metainfo
# Every install rule names one of the two as its component; 'cmake --install' without one
# installs both (and leaves out what only a Debian package holds).

set(TWINFOLD_APP_ID "io.github.twinfold.Twinfold" CACHE STRING "The AppStream id of the program")
set(TWINFOLD_DESKTOP_ID "twinfold.desktop")
# The project has no published home page, bug tracker or screenshot folder yet: the package and
# the metainfo name none unless the packager gives them. (A build folder configured before
# still holds the made-up addresses of earlier versions as its values: those are dropped.)
foreach(made_up "TWINFOLD_HOMEPAGE=https://github.com/twinfold/twinfold"
                "TWINFOLD_SCREENSHOT_URL=https://raw.githubusercontent.com/twinfold/twinfold/v${PROJECT_VERSION}/docs/screenshots"
                "TWINFOLD_MAINTAINER=The Twinfold developers <twinfold@users.noreply.github.com>")
  string(REGEX MATCH "^[A-Z_]+" name "${made_up}")
  string(REGEX REPLACE "^[A-Z_]+=" "" value "${made_up}")
  if(DEFINED CACHE{${name}} AND "$CACHE{${name}}" STREQUAL "${value}")
    unset(${name} CACHE)
  endif()
endforeach()
set(TWINFOLD_HOMEPAGE "" CACHE STRING "The project's home page (https; empty: none named)")
set(TWINFOLD_BUGTRACKER "" CACHE STRING "Where bugs are reported (https; empty: none named)")
set(TWINFOLD_SCREENSHOT_URL "" CACHE STRING
    "Where docs/screenshots/*.png are published, for the metainfo (https; empty: no screenshots)")
# A placeholder in the reserved .invalid domain (RFC 2606), which no mail reaches: the
# packager names themselves.
set(TWINFOLD_MAINTAINER "Twinfold packager <packager@twinfold.invalid>"
    CACHE STRING "The maintainer named by the Debian packages")
set(TWINFOLD_DEB_REVISION "1" CACHE STRING "The Debian revision of the packages")
set(TWINFOLD_DEB_VERSION "${PROJECT_VERSION}-${TWINFOLD_DEB_REVISION}")

# The release date of this version, from its entry in CHANGELOG.md ("## VERSION - YYYY-MM-DD").
file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" release_heading
     REGEX "^## ${PROJECT_VERSION} - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT release_heading)
  message(FATAL_ERROR "CHANGELOG.md has no entry '## ${PROJECT_VERSION} - YYYY-MM-DD' for this version")
endif()
string(REGEX REPLACE "^.* - " "" TWINFOLD_RELEASE_DATE "${release_heading}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")

set(doc_twinfold "${CMAKE_INSTALL_DATADIR}/doc/twinfold")
set(doc_scan "${CMAKE_INSTALL_DATADIR}/doc/twinfold-scan")

# ---- compressed documents -------------------------------------------------------------------
# Manual pages and changelogs are installed gzipped with -9 -n: the most compression, and no
# name or time in the header, so the same sources make the same bytes.
set(gzipped "${CMAKE_CURRENT_BINARY_DIR}/gzipped")
set(gzipped_files)
# gzip_file(SOURCE NAME): SOURCE compressed into ${gzipped}/NAME at build time.
function(gzip_file source name)
  add_custom_command(OUTPUT "${gzipped}/${name}"
                     COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${gzipped}/${name}
                             -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
                     DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
                     COMMENT "Compressing ${name}" VERBATIM)
  set(gzipped_files ${gzipped_files} "${gzipped}/${name}" PARENT_SCOPE)
endfunction()
gzip_file("${PROJECT_SOURCE_DIR}/docs/man/twinfold.1" twinfold.1.gz)
gzip_file("${PROJECT_SOURCE_DIR}/docs/man/twinfold-scan.1" twinfold-scan.1.gz)
gzip_file("${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog.gz)
# The Debian changelog of the packages' revision, dated at the release.
execute_process(COMMAND date -u -R -d "${TWINFOLD_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE TWINFOLD_DEB_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "date cannot form the release date ${TWINFOLD_RELEASE_DATE}")
endif()
configure_file(assets/debian/changelog.in "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian" @ONLY)
gzip_file("${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian" changelog.Debian.gz)
add_custom_target(twinfold_gzipped ALL DEPENDS ${gzipped_files})

# ---- twinfold-scan --------------------------------------------------------------------------
# (twinfold-scan itself: src/cli/CMakeLists.txt)
install(FILES "${gzipped}/twinfold-scan.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT twinfold-scan)
install(FILES docs/json.md DESTINATION ${doc_scan} COMPONENT twinfold-scan)

# The bash completion goes where bash-completion loads completions from, as its pkg-config
# file says, taken relative to its prefix so that the install prefix still applies; without it
# the same place under the install prefix.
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
        RENAME twinfold-scan COMPONENT twinfold-scan)

# ---- twinfold -------------------------------------------------------------------------------
# (twinfold, the desktop entry and the icons: CMakeLists.txt)
install(FILES "${gzipped}/twinfold.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT twinfold)

# The MIME type of saved lists. Installed straight to a prefix (no DESTDIR), the prefix's MIME
# and desktop databases are brought up to date, as a package's triggers do on a system, so the
# type is known at once; a staged install (DESTDIR, the packages) leaves that to the system.
install(FILES assets/twinfold-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME twinfold.xml COMPONENT twinfold)
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND ${update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND ${update_desktop} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]] COMPONENT twinfold)

# The AppStream metainfo (cmake/Metainfo.cmake writes it from its template).
set(TWINFOLD_METAINFO_IN "${PROJECT_SOURCE_DIR}/assets/io.github.twinfold.Twinfold.metainfo.xml.in")
set(TWINFOLD_METAINFO "${CMAKE_CURRENT_BINARY_DIR}/${TWINFOLD_APP_ID}.metainfo.xml")
include(cmake/Metainfo.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TWINFOLD_METAINFO_IN}")
install(FILES "${TWINFOLD_METAINFO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT twinfold)

# ---- both -----------------------------------------------------------------------------------
# Each package's copyright (DEP-5) and the project's changelog; the Debian changelog and the
# lintian overrides only in the packages (a component's own install).
foreach(package twinfold twinfold-scan)
  set(doc "${CMAKE_INSTALL_DATADIR}/doc/${package}")
  install(FILES assets/debian/copyright "${gzipped}/changelog.gz" DESTINATION ${doc}
          COMPONENT ${package})
  install(FILES "${gzipped}/changelog.Debian.gz" DESTINATION ${doc}
          COMPONENT ${package} EXCLUDE_FROM_ALL)
  install(FILES assets/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()

# A stripped install (CPack's, or 'cmake --install --strip') also drops the compiler's
# .comment and .note sections, as Debian's own packages do (dh_strip).
foreach(program twinfold twinfold-scan)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"strip failed on ${program}\")
      endif()
    endif()
  " COMPONENT ${program})
endforeach()

# ---- the Debian packages --------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "twinfold")
set(CPACK_PACKAGE_VENDOR "The Twinfold developers")
set(CPACK_PACKAGE_CONTACT "${TWINFOLD_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TWINFOLD_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL twinfold-scan twinfold)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TWINFOLD_DEB_REVISION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TWINFOLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends is worked out by dpkg-shlibdeps (dpkg-dev) from the shared libraries each package's
# program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Each description: its summary line, then the long description, one line of the control file
# per line here.
string(JOIN "\n" CPACK_DEBIAN_TWINFOLD-SCAN_DESCRIPTION
    "find duplicate, zero-length and same-name files from the command line"
    "twinfold-scan searches the folders it is given for duplicate files (equal"
    "contents, whatever their names), zero-length files and files that share a"
    "name, and writes Twinfold's lists, paths ended by NUL or one JSON document."
    "It can also move all but one file of each duplicate group to the trash, or"
    "replace them with hard links, checking each file again first."
    ""
    "This package holds the command line alone: it needs no graphical libraries."
    "The package twinfold holds the windows.")
set(CPACK_DEBIAN_TWINFOLD-SCAN_PACKAGE_NAME "twinfold-scan")
set(CPACK_DEBIAN_TWINFOLD-SCAN_PACKAGE_SOURCE "twinfold")
set(CPACK_DEBIAN_TWINFOLD-SCAN_PACKAGE_SUGGESTS "bash-completion")
string(JOIN "\n" CPACK_DEBIAN_TWINFOLD_DESCRIPTION
    "find duplicate, zero-length and same-name files and clean them up"
    "Twinfold searches the folders you choose for duplicate files (equal contents,"
    "whatever their names), zero-length files and files that share a name, and"
    "shows each kind in a window of its own, where they are reviewed, sent to the"
    "trash or renamed. Saved lists open again from a file manager."
    ""
    "This package holds the windows. The package twinfold-scan runs the same"
    "search from scripts.")
set(CPACK_DEBIAN_TWINFOLD_PACKAGE_NAME "twinfold")
set(CPACK_DEBIAN_TWINFOLD_PACKAGE_RECOMMENDS "twinfold-scan")
include(CPack)
