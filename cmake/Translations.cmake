# Interface translations: po/<language>.po compiled into Languages/<language>/messages.mo
# beside the program, the template quillmark.pot extracted from the sources, and
# update-po to merge the template into every catalogue.
find_program(QM_XGETTEXT xgettext)
find_program(QM_MSGFMT msgfmt)
find_program(QM_MSGMERGE msgmerge)
if(NOT QM_XGETTEXT OR NOT QM_MSGFMT OR NOT QM_MSGMERGE)
  if(QM_BUILD_GUI)
    message(FATAL_ERROR "gettext (xgettext, msgfmt, msgmerge) is needed for the translations; run scripts/setup")
  endif()
  return()
endif()

set(QM_PO_DIR ${CMAKE_SOURCE_DIR}/po)
set(QM_POT_FILE ${CMAKE_BINARY_DIR}/po/quillmark.pot)
set(QM_LANGUAGES_DIR ${CMAKE_BINARY_DIR}/Languages)
file(GLOB QM_PO_FILES CONFIGURE_DEPENDS ${QM_PO_DIR}/*.po)
set(QM_DESKTOP_ENTRY resources/linux/org.quillmark.Quillmark.desktop)
set(QM_METAINFO_TEMPLATE resources/linux/org.quillmark.Quillmark.metainfo.xml.in)
set(QM_METAINFO_ITS ${QM_PO_DIR}/its/quillmark-metainfo.its)

# Template: every string marked in the sources.
file(GLOB_RECURSE QM_I18N_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
list(SORT QM_I18N_SOURCES)
add_custom_command(
  OUTPUT ${QM_POT_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
  COMMAND ${QM_XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --sort-by-file
          --add-location=file --package-name=Quillmark --package-version=${PROJECT_VERSION}
          --msgid-bugs-address=https://quillmark.app/contact/
          --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE --keyword=wxTRANSLATE_IN_CONTEXT:1c,2
          --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3
          --keyword=wxGetTranslation:1
          --output=${QM_POT_FILE} ${QM_I18N_SOURCES}
  # The desktop entry's and the metainfo's texts, merged back at build time.
  COMMAND ${QM_XGETTEXT} --join-existing --language=Desktop --sort-by-file --add-location=file
          --output=${QM_POT_FILE} ${QM_DESKTOP_ENTRY}
  COMMAND ${QM_XGETTEXT} --join-existing --its=${QM_METAINFO_ITS} --sort-by-file --add-location=file
          --output=${QM_POT_FILE} ${QM_METAINFO_TEMPLATE}
  DEPENDS ${QM_I18N_SOURCES} ${QM_DESKTOP_ENTRY} ${QM_METAINFO_TEMPLATE} ${QM_METAINFO_ITS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Extracting the translation template quillmark.pot"
  VERBATIM)
add_custom_target(quillmark.pot DEPENDS ${QM_POT_FILE})

# Catalogues, in the folder layout the language setting reads.
set(_mo_files "")
set(_po_update_commands "")
foreach(_po IN LISTS QM_PO_FILES)
  get_filename_component(_lang ${_po} NAME_WE)
  set(_mo ${QM_LANGUAGES_DIR}/${_lang}/messages.mo)
  add_custom_command(
    OUTPUT ${_mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_LANGUAGES_DIR}/${_lang}
    COMMAND ${QM_MSGFMT} --check --output-file=${_mo} ${_po}
    DEPENDS ${_po}
    COMMENT "Compiling the ${_lang} catalogue"
    VERBATIM)
  list(APPEND _mo_files ${_mo})
  list(APPEND _po_update_commands COMMAND ${QM_MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching
       --sort-by-file --add-location=file ${_po} ${QM_POT_FILE})

  # Each catalogue passes msgfmt's checks and translates every string of the template.
  add_test(NAME translations.${_lang}
           COMMAND ${CMAKE_COMMAND} -DQM_MSGFMT=${QM_MSGFMT} -DQM_MSGMERGE=${QM_MSGMERGE} -DQM_PO=${_po}
                   -DQM_POT=${QM_POT_FILE} -DQM_WORK=${CMAKE_BINARY_DIR}/po/check-${_lang}
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckTranslation.cmake)
  set_tests_properties(translations.${_lang} PROPERTIES LABELS "unit;translations")
endforeach()

# The desktop entry and the metainfo with every catalogue's texts (msgfmt reads
# the languages from LINGUAS beside the catalogues).
set(_generated ${CMAKE_BINARY_DIR}/generated)
set(_merge_dir ${CMAKE_BINARY_DIR}/po/merge)
set(_linguas "")
set(_copy_po "")
foreach(_po IN LISTS QM_PO_FILES)
  get_filename_component(_lang ${_po} NAME_WE)
  string(APPEND _linguas "${_lang}\n")
  list(APPEND _copy_po COMMAND ${CMAKE_COMMAND} -E copy ${_po} ${_merge_dir}/${_lang}.po)
endforeach()
file(WRITE ${_merge_dir}/LINGUAS "${_linguas}")
set(_merged_files "")
if(DEFINED QM_APP_ID)
  add_custom_command(
    OUTPUT ${_generated}/${QM_APP_ID}.desktop ${_generated}/${QM_APP_ID}.metainfo.xml
    ${_copy_po}
    COMMAND ${QM_MSGFMT} --desktop --template=${CMAKE_SOURCE_DIR}/${QM_DESKTOP_ENTRY} -d ${_merge_dir}
            --output-file=${_generated}/${QM_APP_ID}.desktop
    COMMAND ${CMAKE_COMMAND} -E env GETTEXTDATADIRS=${QM_PO_DIR} ${QM_MSGFMT} --xml --language=QuillmarkMetainfo
            --template=${_generated}/untranslated/${QM_APP_ID}.metainfo.xml -d ${_merge_dir}
            --output-file=${_generated}/${QM_APP_ID}.metainfo.xml
    DEPENDS ${QM_PO_FILES} ${CMAKE_SOURCE_DIR}/${QM_DESKTOP_ENTRY} ${_generated}/untranslated/${QM_APP_ID}.metainfo.xml
            ${QM_METAINFO_ITS} ${QM_PO_DIR}/its/quillmark-metainfo.loc
    COMMENT "Merging the translations into the desktop entry and the metainfo"
    VERBATIM)
  set(_merged_files ${_generated}/${QM_APP_ID}.desktop ${_generated}/${QM_APP_ID}.metainfo.xml)
endif()
add_custom_target(quillmark_translations ALL DEPENDS ${_mo_files} ${QM_POT_FILE} ${_merged_files})

# Refreshes po/*.po from the sources' current strings.
add_custom_target(update-po ${_po_update_commands}
                  DEPENDS ${QM_POT_FILE}
                  COMMENT "Merging quillmark.pot into the catalogues"
                  VERBATIM)

# The program and the window tests read the catalogues from beside the program.
if(TARGET quillmark)
  add_dependencies(quillmark quillmark_translations)
  # A system install keeps them under share/quillmark/ (the program looks there
  # when no Languages folder is beside it); the portable folder beside the program.
  include(GNUInstallDirs)
  install(DIRECTORY ${QM_LANGUAGES_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmark COMPONENT program)
  install(DIRECTORY ${QM_LANGUAGES_DIR} DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
endif()
if(TARGET quillmark_gui_tests)
  add_dependencies(quillmark_gui_tests quillmark_translations)
endif()
