# The application icon for the desktop, made at build time from the Fluent
# icon the program draws in its window and tray (edit_32_regular): the pen in
# white on a rounded square of the light theme's accent colour, as SVG and as
# PNG files of the hicolor sizes.
#
# Included from the top-level CMakeLists: qm_app_icon(<target>) adds the build
# step. Run as a script (cmake -P) it writes the icons:
#   -DQM_ICON=<Fluent SVG> -DQM_OUTPUT_DIR=... -DQM_RSVG=<rsvg-convert> -DQM_SIZES=16,24,...

set(QM_APP_ICON_NAME "org.quillmark.Quillmark")
set(QM_APP_ICON_SIZES 16 24 32 48 64 128 256 512)

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${QM_ICON}" _svg)
  string(STRIP "${_svg}" _svg)
  if(NOT _svg MATCHES "^<svg[^>]*viewBox=\"0 0 32 32\"[^>]*>(.*)</svg>$")
    message(FATAL_ERROR "The application icon's source is not a 32x32 Fluent drawing: ${QM_ICON}")
  endif()
  set(_paths "${CMAKE_MATCH_1}")
  if(_paths MATCHES "<(script|image|use|foreignObject)" OR _paths MATCHES "href")
    message(FATAL_ERROR "The application icon's source holds more than paths: ${QM_ICON}")
  endif()
  set(_icon "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\">")
  string(APPEND _icon "<rect x=\"1\" y=\"1\" width=\"30\" height=\"30\" rx=\"6\" fill=\"#005FB8\"/>")
  string(APPEND _icon "<g fill=\"#FFFFFF\" transform=\"translate(6.4 6.4) scale(0.6)\">${_paths}</g></svg>\n")
  file(MAKE_DIRECTORY "${QM_OUTPUT_DIR}")
  set(_out "${QM_OUTPUT_DIR}/${QM_APP_ICON_NAME}.svg")
  file(WRITE "${_out}" "${_icon}")
  string(REPLACE "," ";" _sizes "${QM_SIZES}")
  foreach(_size IN LISTS _sizes)
    execute_process(
      COMMAND "${QM_RSVG}" --width=${_size} --height=${_size} --format=png
              --output "${QM_OUTPUT_DIR}/${QM_APP_ICON_NAME}-${_size}.png" "${_out}"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "rsvg-convert failed for the ${_size} px application icon")
    endif()
  endforeach()
  return()
endif()

# Adds <target>, which writes the icons into ${CMAKE_BINARY_DIR}/generated/icons.
function(qm_app_icon target)
  find_program(QM_RSVG_CONVERT rsvg-convert)
  if(NOT QM_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing (run scripts/setup; Debian package librsvg2-bin)")
  endif()
  set(_source "${QM_FLUENT_ICONS_DIR}/icons/edit_32_regular.svg")
  set(_dir "${CMAKE_BINARY_DIR}/generated/icons")
  set(_outputs "${_dir}/${QM_APP_ICON_NAME}.svg")
  foreach(_size IN LISTS QM_APP_ICON_SIZES)
    list(APPEND _outputs "${_dir}/${QM_APP_ICON_NAME}-${_size}.png")
  endforeach()
  list(JOIN QM_APP_ICON_SIZES "," _sizes)
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND ${CMAKE_COMMAND} -DQM_ICON=${_source} -DQM_OUTPUT_DIR=${_dir} -DQM_RSVG=${QM_RSVG_CONVERT}
            "-DQM_SIZES=${_sizes}" -P ${CMAKE_SOURCE_DIR}/cmake/AppIcon.cmake
    DEPENDS "${_source}" "${CMAKE_SOURCE_DIR}/cmake/AppIcon.cmake"
    COMMENT "Making the application icon"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${_outputs})
  set(QM_APP_ICON_DIR "${_dir}" PARENT_SCOPE)
endfunction()
