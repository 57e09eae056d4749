# --help and --version answer without a display and end with status 0.
# Arguments: QM_PROGRAM, QM_VERSION.
foreach(_switch --help -h --version)
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${QM_PROGRAM} ${_switch}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_switch} ended with ${_rc}:\n${_out}${_err}")
  endif()
  if(_switch STREQUAL "--version")
    if(NOT _out STREQUAL "Quillmark ${QM_VERSION}\n")
      message(FATAL_ERROR "--version printed: ${_out}")
    endif()
  elseif(NOT _out MATCHES "^Usage: quillmark \\[options\\]\n" OR NOT _out MATCHES "--portable" OR
         NOT _out MATCHES "--version" OR _out MATCHES "--restart")
    message(FATAL_ERROR "${_switch} printed:\n${_out}")
  endif()
endforeach()
