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

# Portable mode in a folder that cannot be written (a read-only mount, which the superuser cannot
# write either) is refused with a message, before any file is made there.
if(QM_WORK_DIR)
  set(_dir "${QM_WORK_DIR}/read-only copy")
  file(REMOVE_RECURSE "${QM_WORK_DIR}")
  file(MAKE_DIRECTORY "${_dir}")
  file(COPY "${QM_PROGRAM}" DESTINATION "${_dir}")
  get_filename_component(_name "${QM_PROGRAM}" NAME)
  execute_process(
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY unshare -m sh -c
            "mount --make-rprivate / && mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$0/$1\" -p"
            "${_dir}" "${_name}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
  if(NOT _rc EQUAL 1 OR NOT _err MATCHES "cannot run portable from .*cannot be written to")
    message(FATAL_ERROR "-p in a read-only folder ended with ${_rc}:\n${_out}${_err}")
  endif()
  file(GLOB _left RELATIVE "${_dir}" "${_dir}/*")
  if(NOT _left STREQUAL "${_name}")
    message(FATAL_ERROR "-p in a read-only folder left: ${_left}")
  endif()
  file(REMOVE_RECURSE "${QM_WORK_DIR}")
endif()
