# scripts/release refuses a program that does not trust the signing key, and a release whose
# metadata the program would refuse; neither leaves a package or a signature in the output folder.
# Arguments: QM_BUILD_DIR, QM_WORK_DIR, QM_RELEASE_SCRIPT, QM_VERSION.
file(REMOVE_RECURSE "${QM_WORK_DIR}")
file(MAKE_DIRECTORY "${QM_WORK_DIR}/out")
execute_process(COMMAND ${QM_RELEASE_SCRIPT} --new-key "${QM_WORK_DIR}/publisher.pem"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "no key (${_rc}):\n${_out}${_err}")
endif()
file(WRITE "${QM_WORK_DIR}/out/quillmark_0.1_amd64.deb" "a previous release")
file(WRITE "${QM_WORK_DIR}/notes.json"
     "[{\"version\":\"${QM_VERSION}\",\"whats_new\":{\"en\":\"x\"},\"weight\":1e999}]")

foreach(_case "key" "notes")
  set(_args "${QM_WORK_DIR}/publisher.pem" --build-dir "${QM_BUILD_DIR}" --no-build --out "${QM_WORK_DIR}/out")
  if(_case STREQUAL "key")
    set(_expected "does not trust the signing key")
  else()
    list(APPEND _args --skip-key-check --notes "${QM_WORK_DIR}/notes.json")
    set(_expected "refused: The release notes hold a number that is out of range")
  endif()
  execute_process(COMMAND ${QM_RELEASE_SCRIPT} ${_args} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_rc EQUAL 0 OR NOT _err MATCHES "${_expected}")
    message(FATAL_ERROR "${_case}: the release ended with ${_rc}:\n${_out}${_err}")
  endif()
  file(GLOB _left RELATIVE "${QM_WORK_DIR}/out" "${QM_WORK_DIR}/out/*" "${QM_WORK_DIR}/out/.*")
  if(_left)
    message(FATAL_ERROR "${_case}: a refused release left ${_left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${QM_WORK_DIR}")
