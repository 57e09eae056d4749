# Checks one catalogue: msgfmt --check passes, nothing is fuzzy or untranslated,
# menu accelerators are kept, and every string of the template is translated.
# Arguments: QM_MSGFMT, QM_MSGMERGE, QM_PO, QM_POT, QM_WORK.
file(MAKE_DIRECTORY ${QM_WORK})

function(qm_check_statistics file what)
  execute_process(COMMAND ${QM_MSGFMT} --check --check-accelerators=& --statistics --output-file=/dev/null ${file}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what}: msgfmt --check failed:\n${_err}")
  endif()
  if(_err MATCHES "fuzzy|untranslated")
    message(FATAL_ERROR "${what}: not complete: ${_err}")
  endif()
  message(STATUS "${what}: ${_err}")
endfunction()

qm_check_statistics(${QM_PO} ${QM_PO})

# Against the sources' current strings (the template is built with the program).
if(NOT EXISTS ${QM_POT})
  message(FATAL_ERROR "The template ${QM_POT} is missing; build the quillmark.pot target")
endif()
set(_merged ${QM_WORK}/merged.po)
execute_process(COMMAND ${QM_MSGMERGE} --quiet --no-fuzzy-matching --output-file=${_merged} ${QM_PO} ${QM_POT}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "msgmerge failed:\n${_err}")
endif()
execute_process(COMMAND ${QM_MSGFMT} --statistics --output-file=/dev/null ${_merged} ERROR_VARIABLE _err)
if(_err MATCHES "untranslated")
  get_filename_component(_bin ${QM_MSGFMT} DIRECTORY)
  execute_process(COMMAND ${_bin}/msgattrib --untranslated --no-location ${_merged} OUTPUT_VARIABLE _missing)
  message(FATAL_ERROR "${QM_PO} lacks strings of the sources (${_err}); run the update-po target and "
                      "translate the new entries:\n${_missing}")
endif()
