# `cmake --install` of the build into a fresh folder, then the desktop's own
# validators on what it put there. Run by ctest:
#   cmake -DQM_BUILD_DIR=... -DQM_WORK_DIR=... -P CheckInstall.cmake
set(_prefix "${QM_WORK_DIR}/prefix")
file(REMOVE_RECURSE "${_prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${QM_BUILD_DIR}" --prefix "${_prefix}"
                RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(_id "org.quillmark.Quillmark")
set(_expected
    bin/quillmark
    share/applications/${_id}.desktop
    share/metainfo/${_id}.metainfo.xml
    share/icons/hicolor/scalable/apps/${_id}.svg
    share/doc/quillmark/copyright
    share/doc/quillmark/picojson-license.txt
    share/doc/quillmark/md4c-license.md
    share/man/man1/quillmark.1.gz)
foreach(_size 16 24 32 48 64 128 256 512)
  list(APPEND _expected share/icons/hicolor/${_size}x${_size}/apps/${_id}.png)
endforeach()
foreach(_file IN LISTS _expected)
  if(NOT EXISTS "${_prefix}/${_file}")
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
# The portable package's layout stays out of a system install.
if(EXISTS "${_prefix}/quillmark-portable" OR EXISTS "${_prefix}/credits.txt")
  message(FATAL_ERROR "the portable layout was installed into the system layout")
endif()

# A PNG's size is in its header: bytes 16 to 23 hold width and height.
foreach(_size 16 256)
  file(READ "${_prefix}/share/icons/hicolor/${_size}x${_size}/apps/${_id}.png" _head LIMIT 24 HEX)
  string(SUBSTRING "${_head}" 32 8 _width)
  math(EXPR _width "0x${_width}")
  if(NOT _width EQUAL _size)
    message(FATAL_ERROR "the ${_size} px icon is ${_width} px wide")
  endif()
endforeach()

foreach(_check "desktop-file-validate|${_prefix}/share/applications/${_id}.desktop"
               "appstreamcli|validate|--no-net|--explain|${_prefix}/share/metainfo/${_id}.metainfo.xml")
  string(REPLACE "|" ";" _command "${_check}")
  list(GET _command 0 _tool)
  find_program(_path_${_tool} ${_tool})
  if(NOT _path_${_tool})
    message(FATAL_ERROR "${_tool} is missing (scripts/setup installs it)")
  endif()
  list(REMOVE_AT _command 0)
  execute_process(COMMAND ${_path_${_tool}} ${_command} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0 OR (_tool STREQUAL "desktop-file-validate" AND NOT _out STREQUAL ""))
    message(FATAL_ERROR "${_tool} refuses the installed file:\n${_out}")
  endif()
endforeach()
# The catalogues' texts are merged in: German names, descriptions and key words.
file(READ "${_prefix}/share/applications/${_id}.desktop" _entry)
foreach(_key Name GenericName Comment Keywords)
  if(NOT _entry MATCHES "\n${_key}\\[de\\]=[^\n]+")
    message(FATAL_ERROR "the desktop entry has no German ${_key}:\n${_entry}")
  endif()
endforeach()
if(NOT _entry MATCHES "\nComment\\[de\\]=Ein Ort für Ihre schnellen Notizen\n")
  message(FATAL_ERROR "the desktop entry's German comment is not the catalogue's:\n${_entry}")
endif()
file(READ "${_prefix}/share/metainfo/${_id}.metainfo.xml" _metainfo)
foreach(_element summary p li)
  if(NOT _metainfo MATCHES "<${_element} xml:lang=\"de\">")
    message(FATAL_ERROR "the metainfo has no German ${_element}:\n${_metainfo}")
  endif()
endforeach()
message(STATUS "installed layout is valid")
