# The Debian package as CPack makes it from this build, checked by lintian at its default level:
# no error and no warning.
# Arguments: QM_BUILD_DIR, QM_WORK_DIR.
file(REMOVE_RECURSE "${QM_WORK_DIR}")
execute_process(COMMAND cpack -G DEB -B "${QM_WORK_DIR}" WORKING_DIRECTORY "${QM_BUILD_DIR}"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
file(GLOB _deb "${QM_WORK_DIR}/quillmark_*.deb")
if(NOT _rc EQUAL 0 OR NOT _deb)
  message(FATAL_ERROR "cpack made no package (${_rc}):\n${_out}${_err}")
endif()
execute_process(COMMAND lintian --fail-on error,warning --tag-display-limit 0 ${_deb}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lintian (${_rc}):\n${_out}${_err}")
endif()
message(STATUS "lintian: ${_out}")
file(REMOVE_RECURSE "${QM_WORK_DIR}")
