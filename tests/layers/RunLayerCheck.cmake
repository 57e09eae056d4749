# Runs the layer check on one fixture library: with QM_EXPECTED empty it must
# pass, otherwise it must fail and report a fault of QM_OBJECT matching
# QM_EXPECTED.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DQM_CONFIG=${QM_CONFIG} -P ${QM_CHECK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_report "${_out}${_err}")
if(QM_EXPECTED STREQUAL "")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "The check failed a clean library:\n${_report}")
  endif()
elseif(_rc EQUAL 0)
  message(FATAL_ERROR "The check passed a library that reaches the windows")
else()
  string(REPLACE "." "\\." _object "${QM_OBJECT}")
  if(NOT _report MATCHES "${_object}: ${QM_EXPECTED}")
    message(FATAL_ERROR "The check failed, but without the fault \"${QM_EXPECTED}\" of ${QM_OBJECT}:\n${_report}")
  endif()
endif()
