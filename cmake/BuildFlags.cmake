# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's build flags: what dpkg-buildflags (dpkg-dev) gives a package build, every hardening
# feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all unless the environment sets it): the stack
# protector, format checks, _FORTIFY_SOURCE, and a read-only GOT bound at start (relro, now).
# The build type keeps the choice of optimisation and debug information: dpkg-buildflags' own
# -O and -g are left out. Not in the sanitizer build (fortified functions and the sanitizers'
# interceptors get in each other's way) nor in a Debug build (_FORTIFY_SOURCE needs -O).
option(TWINFOLD_DPKG_BUILDFLAGS "Build with the flags dpkg-buildflags gives (hardening)" ON)
# Whether they were applied: only such a build makes the packages that are shipped (and tested).
set(TWINFOLD_DPKG_FLAGS_APPLIED OFF)
find_program(TWINFOLD_DPKG_BUILDFLAGS_COMMAND dpkg-buildflags)
if(TWINFOLD_DPKG_BUILDFLAGS AND NOT TWINFOLD_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  if(NOT TWINFOLD_DPKG_BUILDFLAGS_COMMAND)
    message(WARNING "dpkg-buildflags (dpkg-dev) not found: building without Debian's hardening flags")
  else()
    set(maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
    if(maint_options STREQUAL "")
      set(maint_options "hardening=+all")
    endif()
    set(flags_of_kind)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}"
                ${TWINFOLD_DPKG_BUILDFLAGS_COMMAND} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(value UNIX_COMMAND "${value}")
      list(FILTER value EXCLUDE REGEX "^-(O.*|g.*)$")
      set(TWINFOLD_DPKG_${kind} ${value})
    endforeach()
    add_compile_options(${TWINFOLD_DPKG_CPPFLAGS} ${TWINFOLD_DPKG_CXXFLAGS})
    add_link_options(${TWINFOLD_DPKG_LDFLAGS})
    set(TWINFOLD_DPKG_FLAGS_APPLIED ON)
    list(JOIN TWINFOLD_DPKG_CPPFLAGS " " shown_cpp)
    list(JOIN TWINFOLD_DPKG_CXXFLAGS " " shown_cxx)
    list(JOIN TWINFOLD_DPKG_LDFLAGS " " shown_ld)
    message(STATUS "dpkg-buildflags (${maint_options}): ${shown_cpp} ${shown_cxx}; linking: ${shown_ld}")
  endif()
endif()
