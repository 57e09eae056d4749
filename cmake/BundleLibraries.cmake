# Run at the install of the portable component: copies every shared library the
# program needs that is not part of a desktop's base into lib/ beside it, each
# with its Debian package's copyright file in licences/, and points the
# program's and the libraries' RUNPATH at that folder ($ORIGIN).
#
# The base is what every desktop has and updates itself: the C and C++ runtime,
# GTK 3 and GLib, X11 (with libSM and libICE), fontconfig, OpenSSL and libcurl,
# and whatever those need in turn (a library one of them needs is the system's,
# never a bundled copy).
#
# Arguments: QM_PORTABLE_DIR (the installed portable folder), QM_PROGRAM (its
# program's file name), QM_PATCHELF.
cmake_policy(VERSION 3.25)
set(QM_BASE_LIBRARIES
    "^ld-linux"
    "^lib(c|m|mvec|dl|rt|pthread|resolv|util|anl|nsl|crypt)\\.so"
    "^lib(stdc\\+\\+|gcc_s)\\.so"
    "^lib(gtk|gdk|gail|gailutil)-3\\.so"
    "^lib(glib|gobject|gio|gmodule|gthread)-2\\.0\\.so"
    "^libX[A-Za-z0-9]*\\.so" "^lib(SM|ICE)\\.so" "^libxcb[a-z0-9-]*\\.so" "^libxkbcommon"
    "^libfontconfig\\.so"
    "^lib(ssl|crypto)\\.so"
    "^libcurl(-gnutls)?\\.so")

set(_program "${QM_PORTABLE_DIR}/${QM_PROGRAM}")
if(NOT EXISTS "${_program}")
  message(FATAL_ERROR "bundling libraries: no ${_program}")
endif()

# soname -> path of every library a file loads, its whole closure (ldd).
function(qm_closure file out_names out_paths)
  execute_process(COMMAND ldd "${file}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ldd ${file} (${_rc}): ${_out}${_err}")
  endif()
  set(_names)
  set(_paths)
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "not found")
      message(FATAL_ERROR "${file} needs a library this system lacks: ${_line}")
    endif()
    if(_line MATCHES "^[ \t]*([^ \t]+) => (/[^ \t]+) \\(")
      list(APPEND _names "${CMAKE_MATCH_1}")
      list(APPEND _paths "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out_names} "${_names}" PARENT_SCOPE)
  set(${out_paths} "${_paths}" PARENT_SCOPE)
endfunction()

function(qm_is_base name out)
  foreach(_pattern IN LISTS QM_BASE_LIBRARIES)
    if(name MATCHES "${_pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

qm_closure("${_program}" _names _paths)
set(_system)
list(LENGTH _names _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  list(GET _names ${_i} _name)
  list(GET _paths ${_i} _path)
  qm_is_base("${_name}" _base)
  if(_base)
    list(APPEND _system "${_name}")
    qm_closure("${_path}" _base_names _base_paths)
    list(APPEND _system ${_base_names})
  endif()
endforeach()

file(MAKE_DIRECTORY "${QM_PORTABLE_DIR}/lib" "${QM_PORTABLE_DIR}/licences")
set(_bundled)
set(_packages)
foreach(_i RANGE ${_last})
  list(GET _names ${_i} _name)
  list(GET _paths ${_i} _path)
  if("${_name}" IN_LIST _system)
    continue()
  endif()
  file(REAL_PATH "${_path}" _real)
  # The package that holds the library, for its copyright file (usrmerge: either path).
  set(_package "")
  foreach(_candidate "${_real}" "${_path}")
    string(REGEX REPLACE "^/usr/lib/" "/lib/" _other "${_candidate}")
    if(_other STREQUAL _candidate)
      string(REGEX REPLACE "^/lib/" "/usr/lib/" _other "${_candidate}")
    endif()
    foreach(_query "${_candidate}" "${_other}")
      execute_process(COMMAND dpkg-query -S "${_query}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _owner ERROR_QUIET)
      if(_rc EQUAL 0 AND _owner MATCHES "^([^:, ]+)")
        set(_package "${CMAKE_MATCH_1}")
        break()
      endif()
    endforeach()
    if(_package)
      break()
    endif()
  endforeach()
  if(NOT _package OR NOT EXISTS "/usr/share/doc/${_package}/copyright")
    message(FATAL_ERROR "bundling ${_name}: no Debian package with a copyright file holds ${_real}")
  endif()
  file(COPY_FILE "${_real}" "${QM_PORTABLE_DIR}/lib/${_name}")
  file(CHMOD "${QM_PORTABLE_DIR}/lib/${_name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND "${QM_PATCHELF}" --set-rpath "$ORIGIN" "${QM_PORTABLE_DIR}/lib/${_name}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE "/usr/share/doc/${_package}/copyright" "${QM_PORTABLE_DIR}/licences/${_package}.txt")
  list(APPEND _bundled "${_name}")
  list(APPEND _packages "${_package}")
endforeach()
execute_process(COMMAND "${QM_PATCHELF}" --set-rpath "$ORIGIN/lib" "${_program}" COMMAND_ERROR_IS_FATAL ANY)
list(REMOVE_DUPLICATES _packages)
list(JOIN _bundled " " _bundled_text)
list(JOIN _packages " " _packages_text)
message(STATUS "Bundled in lib/: ${_bundled_text} (licences of ${_packages_text})")
