# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the AppStream metainfo TWINFOLD_METAINFO from its template TWINFOLD_METAINFO_IN with
# TWINFOLD_APP_ID, TWINFOLD_DESKTOP_ID, PROJECT_VERSION, TWINFOLD_RELEASE_DATE and the
# addresses TWINFOLD_HOMEPAGE, TWINFOLD_BUGTRACKER and TWINFOLD_SCREENSHOT_URL. An address left
# empty is not named: its line goes (the screenshots, between their two comment lines, without
# TWINFOLD_SCREENSHOT_URL), so the metainfo never points at a place that does not exist.
# Included by cmake/Packaging.cmake; the metainfo test runs it with 'cmake -D... -P' to check
# a packager's build with addresses.
file(READ "${TWINFOLD_METAINFO_IN}" text)
if("${TWINFOLD_SCREENSHOT_URL}" STREQUAL "")
  string(REGEX REPLACE "\n[ ]*<!-- screenshots -->\n.*\n[ ]*<!-- end of screenshots -->\n" "\n" text "${text}")
else()
  string(REGEX REPLACE "\n[ ]*<!-- (end of )?screenshots -->\n" "\n" text "${text}")
endif()
foreach(address TWINFOLD_HOMEPAGE TWINFOLD_BUGTRACKER)
  if("${${address}}" STREQUAL "")
    string(REGEX REPLACE "\n[^\n]*@${address}@[^\n]*\n" "\n" text "${text}")
  endif()
endforeach()
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${TWINFOLD_METAINFO}.tmp" "${text}")
file(COPY_FILE "${TWINFOLD_METAINFO}.tmp" "${TWINFOLD_METAINFO}" ONLY_IF_DIFFERENT)
file(REMOVE "${TWINFOLD_METAINFO}.tmp")
