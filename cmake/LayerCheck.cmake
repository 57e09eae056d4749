# The layer check of a window-free library; cmake/CheckLayers.cmake holds the rules.
#
# qm_layer_checked_library(<target>)
#   compiles <target> through KeepDepfile.sh, so that each object keeps the list
#   of every header its compile read (the compiler's dependency file).
# qm_layer_check_config(<config-file> LIBRARIES <target>... ROOTS <folder>...)
#   writes the check's input for the targets (static or object libraries): their
#   objects and archives, and the window-free folders (ROOTS) they may include.
# qm_add_layer_check(<name> LIBRARIES <target>... ROOTS <folder>...)
#   a target built by every build that runs the check whenever a library changes
#   and fails the build on a fault.

# The wxWidgets headers a window-free library may include: wxWidgets' base
# headers and the core ones of images, colours and sizes, none of which
# declares a window. What they include themselves is allowed with them.
set(QM_WINDOW_FREE_WX_HEADERS
  arrstr base64 buffer colour config convauto datetime defs dir dynarray event ffile file fileconf filefn
  filename filesys fs_mem gdicmn image intl log mstream stdpaths strconv string textfile tokenzr translation
  uilocale uri utils wfstream wxsqlite3 zipstrm)
# The parts of wxWidgets' core library such a library may reference, by class,
# function or variable: images and their handlers, colours (with wxGDIObject,
# their base class), points, sizes and rectangles. Everything else of the core
# library, and all of wxWidgets' other GUI libraries, is the windows.
set(QM_WINDOW_FREE_WX_CORE_NAMES
  wxImage wxImageHandler wxImageHistogram wxInitAllImageHandlers wxNullImage
  wxANIHandler wxBMPHandler wxCURHandler wxGIFHandler wxICOHandler wxIFFHandler wxJPEGHandler wxPCXHandler
  wxPNGHandler wxPNMHandler wxTGAHandler wxTIFFHandler wxXPMHandler
  wxColour wxColourBase wxColourDatabase wxTheColourDatabase wxNullColour wxTransparentColour
  wxGDIObject wxGDIRefData
  wxPoint wxRealPoint wxSize wxRect wxDefaultPosition wxDefaultSize)

find_program(QM_CXXFILT c++filt REQUIRED)
find_program(QM_GREP grep REQUIRED)
find_program(QM_LDD ldd REQUIRED)

# The closure of the allowed wxWidgets headers: one object that includes them
# all, compiled with the flags of the window-free library.
set(_probe ${CMAKE_BINARY_DIR}/generated/WindowFreeWxHeaders.cpp)
set(_probe_text "// Every wxWidgets header the window-free library may include.\n")
foreach(_header IN LISTS QM_WINDOW_FREE_WX_HEADERS)
  string(APPEND _probe_text "#include <wx/${_header}.h>\n")
endforeach()
file(CONFIGURE OUTPUT ${_probe} CONTENT "${_probe_text}")
add_library(quillmark_layer_probe OBJECT ${_probe})
target_link_libraries(quillmark_layer_probe PRIVATE qm_wxlogic qm_wxsqlite3)

function(qm_layer_checked_library target)
  set(_launcher sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KeepDepfile.sh)
  set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${_launcher} ${CMAKE_CXX_COMPILER_LAUNCHER})
  set_property(TARGET ${target} PROPERTY C_COMPILER_LAUNCHER ${_launcher} ${CMAKE_C_COMPILER_LAUNCHER})
endfunction()
qm_layer_checked_library(quillmark_layer_probe)

function(qm_layer_check_config config)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;ROOTS")
  set(_objects "")
  set(_files "")
  foreach(_library IN LISTS arg_LIBRARIES)
    list(APPEND _objects "$<TARGET_OBJECTS:${_library}>")
    get_target_property(_type ${_library} TYPE)
    if(_type STREQUAL "OBJECT_LIBRARY")
      list(APPEND _files "$<TARGET_OBJECTS:${_library}>")
    else()
      list(APPEND _files "$<TARGET_FILE:${_library}>")
    endif()
  endforeach()
  set(_text "")
  foreach(_var IN ITEMS QM_WINDOW_FREE_WX_CORE_NAMES QM_WX_INCLUDE_DIRS QM_WX_LIBRARY_DIR QM_CXXFILT QM_GREP
                        QM_LDD)
    string(APPEND _text "set(${_var} [==[${${_var}}]==])\n")
  endforeach()
  string(APPEND _text "set(QM_NM [==[${CMAKE_NM}]==])\n"
    "set(QM_ROOTS [==[${arg_ROOTS}]==])\n"
    "set(QM_PROJECT_DIRS [==[${CMAKE_SOURCE_DIR};${CMAKE_BINARY_DIR}]==])\n"
    "set(QM_WORK_DIR [==[${CMAKE_BINARY_DIR}/layer-check]==])\n"
    "set(QM_PROBE_OBJECTS [==[$<TARGET_OBJECTS:quillmark_layer_probe>]==])\n"
    "set(QM_OBJECTS [==[${_objects}]==])\n"
    "set(QM_BINARIES [==[${_files}]==])\n")
  file(GENERATE OUTPUT ${config} CONTENT "${_text}")
endfunction()

function(qm_add_layer_check name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;ROOTS")
  set(_config ${CMAKE_CURRENT_BINARY_DIR}/${name}.cmake)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
  qm_layer_check_config(${_config} LIBRARIES ${arg_LIBRARIES} ROOTS ${arg_ROOTS})
  list(JOIN arg_LIBRARIES " and " _names)
  set(_depends "")
  foreach(_library IN LISTS arg_LIBRARIES)
    list(APPEND _depends ${_library} $<TARGET_OBJECTS:${_library}>)
  endforeach()
  set(_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckLayers.cmake)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DQM_CONFIG=${_config} -P ${_script}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_depends} quillmark_layer_probe $<TARGET_OBJECTS:quillmark_layer_probe> ${_script} ${_config}
    COMMENT "Checking that ${_names} reach no window"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${_stamp})
endfunction()
