# Fails when a file of the window-free library reaches the windows: an include
# of a folder under src/ui/, of GTK, GDK, GLib, cairo, Pango, ATK or X11, or of a
# wxWidgets header outside the list below (wxWidgets' base headers and the few
# core headers for images, colours and sizes, none of which declares a window).
# Run as: cmake -DQM_SRC=<src> -DQM_LOGIC_DIRS=<dirs> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(_wx_allowed
  app arrstr base64 buffer colour config convauto datetime defs dir dynarray event ffile file
  fileconf filefn filename filesys fs_mem gdicmn image intl log mstream stdpaths strconv string
  textfile tokenzr translation uilocale uri utils wfstream wxsqlite3 zipstrm)
set(_foreign "^(gtk|gdk|glib|gio|gobject|cairo|pango|atk|X11)[/-]")

string(REPLACE "," ";" _dirs "${QM_LOGIC_DIRS}")
set(_faults "")
foreach(_dir IN LISTS _dirs)
  file(GLOB_RECURSE _files "${QM_SRC}/${_dir}/*.h" "${QM_SRC}/${_dir}/*.cpp")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH _rel "${QM_SRC}" "${_file}")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(_inc "${CMAKE_MATCH_1}")
        string(REGEX MATCH "^[^/]+" _top "${_inc}")
        if(NOT _inc MATCHES "/" OR NOT _top IN_LIST _dirs)
          list(APPEND _faults "${_rel}: \"${_inc}\" is not in a window-free folder")
        endif()
      elseif(_line MATCHES "include[ \t]*<([^>]+)>")
        set(_inc "${CMAKE_MATCH_1}")
        if(_inc MATCHES "${_foreign}")
          list(APPEND _faults "${_rel}: <${_inc}> is a windowing header")
        elseif(_inc MATCHES "^wx/(.+)\\.h$")
          if(NOT CMAKE_MATCH_1 IN_LIST _wx_allowed)
            list(APPEND _faults "${_rel}: <${_inc}> is not one of the window-free wxWidgets headers")
          endif()
        elseif(_inc MATCHES "^wx/")
          list(APPEND _faults "${_rel}: <${_inc}> is not one of the window-free wxWidgets headers")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "The window-free library reaches the windows:\n  ${_text}")
endif()
