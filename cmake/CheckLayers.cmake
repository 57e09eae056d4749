# Fails when a window-free library reaches the windows. It reads what the
# compiler really read and what the archive really references, not the source:
#
# Headers: every header in the dependency file of every object (kept by
# KeepDepfile.sh), after its real path is resolved, must be
#   - a file inside one of the window-free folders (QM_ROOTS), when it lies in
#     the project's source or build tree (so "store/../ui/x.h", <ui/x.h>, a
#     macro that names a window header and a ".inc" file are judged alike);
#   - a header of wxWidgets' include folders that the probe object reached: the
#     probe includes exactly the allowed headers (QM_WINDOW_FREE_WX_HEADERS in
#     LayerCheck.cmake), so what an allowed header pulls in is allowed with it,
#     and any other wx header (wx/window.h, wx/frame.h, wx/app.h, ...) is not.
#     A header of that closure included directly (wx/bitmap.h, which
#     wx/gdicmn.h pulls in) passes here; what it declares is judged below;
#   - any other header (C++, POSIX, OpenSSL, curl, ...) unless it belongs to
#     GTK, GDK, GLib, cairo, Pango, ATK, HarfBuzz, X11, xcb or Wayland.
# Symbols: no undefined symbol of the archive may be defined by one of
# wxWidgets' GUI libraries (every libwx_* that is not libwx_base*), except the
# names of the core library in QM_WINDOW_FREE_WX_CORE_NAMES (images, colours,
# sizes), nor by a windowing library the core library links (GTK, GDK, GLib,
# cairo, Pango, ATK, X11, xcb, Wayland, ...). A window reached through an
# allowed header, such as wxGetDisplaySize() or wxLaunchDefaultBrowser(), is
# found here. A virtual call references no symbol: wxTheApp->GetTopWindow()
# is found by its header, wx/app.h, which is not allowed.
# An object without its dependency file fails too: the check never passes
# unseen code. Headers of the window-free folders that no source includes are
# compiled in an object of their own (src/CMakeLists.txt), so they are seen.
# Run as: cmake -DQM_CONFIG=<file written by qm_layer_check_config> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
include(${QM_CONFIG})

set(_windowing "(gtk|gdk|gdk-pixbuf|glib|gio|gobject|gmodule|cairo|pango|atk|at-spi|harfbuzz|X11|xcb|xkbcommon|wayland|epoxy|libnotify)")
set(_windowing_libraries "(gtk|gdk|gdk_pixbuf|glib|gio|gobject|gmodule|cairo|pango|atk|atspi|harfbuzz|X[A-Za-z0-9]*|xcb|xkbcommon|wayland|epoxy|notify|SM|ICE)")
set(_faults "")

# The headers of one object's dependency file, each as its real path, into <out>.
function(qm_read_depfile object out)
  # The copy KeepDepfile.sh keeps, with the compile's folder on its first line;
  # else the compiler's own file, as the Makefile generator leaves it (compiled
  # in the folder above CMakeFiles/), for objects built before the launcher.
  set(_kept "${object}.d.layers")
  set(_own "${object}.d")
  if(EXISTS "${_kept}" AND (NOT EXISTS "${_own}" OR "${_kept}" IS_NEWER_THAN "${_own}"))
    file(READ "${_kept}" _text)
    string(FIND "${_text}" "\n" _eol)
    string(SUBSTRING "${_text}" 0 ${_eol} _cwd)
    math(EXPR _eol "${_eol} + 1")
    string(SUBSTRING "${_text}" ${_eol} -1 _text)
  elseif(EXISTS "${_own}" AND object MATCHES "^(.*)/CMakeFiles/[^/]+\\.dir/")
    set(_cwd "${CMAKE_MATCH_1}")
    file(READ "${_own}" _text)
  else()
    set(${out} "MISSING" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\\\n" " " _text "${_text}")
  string(REPLACE "\\ " "<QM_SPACE>" _text "${_text}")
  string(REPLACE "$$" "$" _text "${_text}")
  string(FIND "${_text}" ": " _colon)
  math(EXPR _colon "${_colon} + 2")
  string(SUBSTRING "${_text}" ${_colon} -1 _text)
  string(REGEX MATCHALL "[^ \t\r\n]+" _paths "${_text}")
  list(POP_FRONT _paths) # the source file itself
  set(_real "")
  foreach(_path IN LISTS _paths)
    string(REPLACE "<QM_SPACE>" " " _path "${_path}")
    file(REAL_PATH "${_path}" _path BASE_DIRECTORY "${_cwd}")
    list(APPEND _real "${_path}")
  endforeach()
  set(${out} "${_real}" PARENT_SCOPE)
endfunction()

# 1. Headers.
foreach(_object IN LISTS QM_PROBE_OBJECTS)
  qm_read_depfile("${_object}" _headers)
  if(_headers STREQUAL "MISSING")
    message(FATAL_ERROR "${_object} has no kept dependency file (see KeepDepfile.sh)")
  endif()
  foreach(_header IN LISTS _headers)
    string(MD5 _key "${_header}")
    set(_allowed_wx_${_key} 1)
  endforeach()
endforeach()

set(_roots "")
foreach(_dir IN LISTS QM_ROOTS)
  file(REAL_PATH "${_dir}" _dir)
  list(APPEND _roots "${_dir}/")
endforeach()
set(_project "")
foreach(_dir IN LISTS QM_PROJECT_DIRS)
  file(REAL_PATH "${_dir}" _dir)
  list(APPEND _project "${_dir}/")
endforeach()
set(_wx_dirs "")
foreach(_dir IN LISTS QM_WX_INCLUDE_DIRS)
  file(REAL_PATH "${_dir}" _dir)
  list(APPEND _wx_dirs "${_dir}/")
endforeach()

# The lines a command prints, or a fatal error with the message when it fails.
function(qm_output_lines out message)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _text RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${message}")
  endif()
  string(REGEX MATCHALL "[^\n]+" _lines "${_text}")
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()

function(qm_under path prefixes out)
  foreach(_prefix IN LISTS prefixes)
    string(FIND "${path}" "${_prefix}" _at)
    if(_at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

foreach(_object IN LISTS QM_OBJECTS)
  get_filename_component(_name "${_object}" NAME)
  qm_read_depfile("${_object}" _headers)
  if(_headers STREQUAL "MISSING")
    list(APPEND _faults "${_name}: no kept dependency file, so its headers are unknown (see KeepDepfile.sh)")
    continue()
  endif()
  foreach(_header IN LISTS _headers)
    string(MD5 _key "${_header}")
    if(DEFINED _verdict_${_key})
      set(_verdict "${_verdict_${_key}}")
    else()
      set(_verdict "")
      qm_under("${_header}" "${_project}" _in_project)
      qm_under("${_header}" "${_wx_dirs}" _in_wx)
      if(NOT EXISTS "${_header}")
        # A path resolved against the wrong folder must not pass as a system header.
        set(_verdict "does not exist (a stale or misread dependency file)")
      elseif(_in_project)
        qm_under("${_header}" "${_roots}" _in_root)
        if(NOT _in_root)
          set(_verdict "is not in a window-free folder")
        endif()
      elseif(_in_wx)
        if(NOT DEFINED _allowed_wx_${_key})
          set(_verdict "is a wxWidgets header that no window-free wxWidgets header includes")
        endif()
      elseif(_header MATCHES "/${_windowing}[^/]*(/|$)")
        set(_verdict "is a windowing header")
      endif()
      set(_verdict_${_key} "${_verdict}")
    endif()
    if(_verdict)
      list(APPEND _faults "${_name}: includes ${_header}, which ${_verdict}")
    endif()
  endforeach()
endforeach()

# 2. Symbols.
file(MAKE_DIRECTORY "${QM_WORK_DIR}")
set(_undefined "")
foreach(_binary IN LISTS QM_BINARIES)
  if(NOT EXISTS "${_binary}")
    message(FATAL_ERROR "${_binary} does not exist")
  endif()
  qm_output_lines(_nm_lines "${QM_NM} could not read ${_binary}" "${QM_NM}" -A -u "${_binary}")
  foreach(_line IN LISTS _nm_lines)
    # "<archive>:<object>: U <symbol>" or "<object>: U <symbol>"
    if(_line MATCHES "^(.*):[ \t]+[Uwv] ([^ ]+)$")
      set(_symbol "${CMAKE_MATCH_2}")
      string(REGEX REPLACE "^.*[/:]" "" _user "${CMAKE_MATCH_1}")
      list(APPEND _undefined "${_symbol}")
      list(APPEND _users_${_symbol} "${_user}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _undefined)
list(JOIN _undefined "\n" _text)
list(GET QM_BINARIES 0 _library_name)
get_filename_component(_library_name "${_library_name}" NAME)
set(_undefined_file "${QM_WORK_DIR}/${_library_name}.undefined")
file(WRITE "${_undefined_file}" "${_text}\n")

# The libraries whose symbols are the windows: wxWidgets' GUI libraries and the
# windowing libraries wxWidgets' core library links.
file(GLOB _wx_libraries "${QM_WX_LIBRARY_DIR}/libwx_*.so")
set(_core "")
set(_forbidden "")
foreach(_lib IN LISTS _wx_libraries)
  get_filename_component(_lib_name "${_lib}" NAME)
  if(NOT _lib_name MATCHES "^libwx_base")
    list(APPEND _forbidden "${_lib}")
    if(_lib_name MATCHES "^libwx_[a-z0-9]+_core")
      set(_core "${_lib}")
    endif()
  endif()
endforeach()
if(NOT _core)
  message(FATAL_ERROR "wxWidgets' core library is not in ${QM_WX_LIBRARY_DIR}")
endif()
qm_output_lines(_ldd_lines "${QM_LDD} could not read ${_core}" "${QM_LDD}" "${_core}")
foreach(_line IN LISTS _ldd_lines)
  if(_line MATCHES "^[ \t]*lib${_windowing_libraries}[-.][^ ]* => ([^ ]+)")
    list(APPEND _forbidden "${CMAKE_MATCH_2}")
  endif()
endforeach()

foreach(_lib IN LISTS _forbidden)
  get_filename_component(_lib_name "${_lib}" NAME)
  set(_table "${QM_WORK_DIR}/${_lib_name}.symbols")
  if(NOT EXISTS "${_table}" OR "${_lib}" IS_NEWER_THAN "${_table}")
    execute_process(COMMAND "${QM_NM}" -D --defined-only --without-symbol-versions -j "${_lib}"
                    OUTPUT_FILE "${_table}.${_library_name}.tmp" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${QM_NM} could not read ${_lib}")
    endif()
    file(RENAME "${_table}.${_library_name}.tmp" "${_table}")
  endif()
  execute_process(COMMAND "${QM_GREP}" -F -x -f "${_table}" "${_undefined_file}"
                  OUTPUT_VARIABLE _hits RESULT_VARIABLE _rc)
  if(_rc GREATER 1)
    message(FATAL_ERROR "${QM_GREP} failed on ${_table}")
  endif()
  if(NOT _hits)
    continue()
  endif()
  string(REGEX MATCHALL "[^\n]+" _hits "${_hits}")
  list(JOIN _hits "\n" _text)
  file(WRITE "${QM_WORK_DIR}/${_library_name}.hits" "${_text}\n")
  execute_process(COMMAND "${QM_CXXFILT}" INPUT_FILE "${QM_WORK_DIR}/${_library_name}.hits"
                  OUTPUT_VARIABLE _names)
  string(REGEX MATCHALL "[^\n]+" _names "${_names}")
  foreach(_symbol _readable IN ZIP_LISTS _hits _names)
    if(_lib STREQUAL _core)
      string(REGEX REPLACE "^((non-)?virtual thunk to|vtable for|typeinfo( name)? for|VTT for|guard variable for) "
                           "" _owner "${_readable}")
      string(REGEX MATCH "^[A-Za-z_][A-Za-z_0-9]*" _owner "${_owner}")
      if(_owner IN_LIST QM_WINDOW_FREE_WX_CORE_NAMES)
        continue()
      endif()
    endif()
    set(_objects "${_users_${_symbol}}")
    list(REMOVE_DUPLICATES _objects)
    list(JOIN _objects ", " _objects)
    list(APPEND _faults "${_objects}: references ${_readable}, a window of ${_lib_name}")
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "${_library_name} reaches the windows:\n  ${_text}")
endif()
