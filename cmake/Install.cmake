# What `cmake --install` puts where, as Linux desktops expect: the program in
# bin/, its desktop entry, the application icon in the hicolor theme, the
# AppStream metainfo and the licence texts. The portable package's layout is a
# component of its own ("portable", left out of a plain install): the program
# as quillmark-portable with its licence texts beside it, and the shared
# libraries a desktop does not have in lib/ with theirs in licences/, all in
# one folder, the layout the portable update accepts.
include(GNUInstallDirs)
include(AppIcon)

set(QM_APP_ID "org.quillmark.Quillmark")
set(QM_RELEASE_DATE "" CACHE STRING "Date of the release in the AppStream metainfo (YYYY-MM-DD; empty: today)")
if(QM_RELEASE_DATE STREQUAL "")
  string(TIMESTAMP QM_RELEASE_DATE "%Y-%m-%d" UTC)
endif()

set(_generated "${CMAKE_BINARY_DIR}/generated")
# The metainfo with its version; cmake/Translations.cmake merges the catalogues'
# texts into it and into the desktop entry (generated/<id>.metainfo.xml, .desktop).
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/${QM_APP_ID}.metainfo.xml.in
               ${_generated}/untranslated/${QM_APP_ID}.metainfo.xml @ONLY)
qm_app_icon(quillmark_app_icon)

# Licence texts of what the program carries: the icon set (embedded), and the
# libraries linked in or shipped beside it, taken from their Debian packages.
set(_licences "${_generated}/licences")
file(MAKE_DIRECTORY "${_licences}")
set(_credits "Quillmark uses the following works.\n")
foreach(_entry
        "Fluent UI System Icons|${CMAKE_SOURCE_DIR}/resources/fluent-icons/LICENSE"
        "SQLCipher 4.6.1 (linked into the program)|${QM_SQLCIPHER_DIR}/copyright"
        "wxSQLite3|/usr/share/doc/libwxsqlite3-3.2-dev/copyright"
        "md4c 0.5.2 (linked into the program)|${QM_MD4C_DIR}/copyright"
        "picojson|/usr/share/doc/picojson-dev/copyright")
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "Licence text missing: ${_file} (run scripts/setup)")
  endif()
  file(READ "${_file}" _text)
  string(APPEND _credits "\n==== ${_name} ====\n\n${_text}")
endforeach()
file(READ "${CMAKE_SOURCE_DIR}/resources/fluent-icons/NOTICE" _notice)
string(APPEND _credits "\n${_notice}")
string(APPEND _credits "\nwxWidgets, wxSQLite3, hunspell, GTK, libcurl and OpenSSL are used as shared libraries; "
                       "their licences come with their packages. The portable folder carries those a desktop "
                       "does not have in lib/, with their Debian copyright files in licences/.\n")
file(CONFIGURE OUTPUT "${_licences}/credits.txt" CONTENT "${_credits}")
configure_file(/usr/share/doc/picojson-dev/copyright "${_licences}/picojson-license.txt" COPYONLY)
configure_file("${QM_MD4C_DIR}/copyright" "${_licences}/md4c-license.md" COPYONLY)

# The system install.
install(TARGETS quillmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${_generated}/${QM_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${_generated}/${QM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT program)
install(FILES ${QM_APP_ICON_DIR}/${QM_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT program)
foreach(_size IN LISTS QM_APP_ICON_SIZES)
  install(FILES ${QM_APP_ICON_DIR}/${QM_APP_ID}-${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME ${QM_APP_ID}.png
          COMPONENT program)
endforeach()
install(FILES ${_licences}/credits.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmark RENAME copyright COMPONENT program)
install(FILES ${_licences}/picojson-license.txt ${_licences}/md4c-license.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmark
        COMPONENT program)

# The manual page, compressed as Debian's tools expect.
find_program(QM_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${_generated}/quillmark.1.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/linux/quillmark.1 ${_generated}/quillmark.1
                   COMMAND ${QM_GZIP} -9nf ${_generated}/quillmark.1
                   DEPENDS ${CMAKE_SOURCE_DIR}/resources/linux/quillmark.1 VERBATIM)
add_custom_target(quillmark_man_page ALL DEPENDS ${_generated}/quillmark.1.gz)
install(FILES ${_generated}/quillmark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The Debian changelog of the release, as Debian's tools expect it.
execute_process(COMMAND date -u -R -d "${QM_RELEASE_DATE}" OUTPUT_VARIABLE _changelog_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${_generated}/changelog CONTENT
"quillmark (${PROJECT_VERSION}) unstable; urgency=medium

  * Quillmark ${PROJECT_VERSION}; the release notes are in the program's What's new.

 -- Quillmark <dev@quillmark.invalid>  ${_changelog_date}
")
add_custom_command(OUTPUT ${_generated}/changelog.gz
                   COMMAND ${QM_GZIP} -9nkf ${_generated}/changelog
                   DEPENDS ${_generated}/changelog VERBATIM)
add_custom_target(quillmark_changelog ALL DEPENDS ${_generated}/changelog.gz)
install(FILES ${_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmark COMPONENT program)

# The default Insert menu, copied into the data folder at the first start
# (looked up under share/quillmark/ when it is not beside the program).
install(FILES ${CMAKE_SOURCE_DIR}/data/insert.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmark COMPONENT program)

# The portable package: one folder, never part of a plain install.
install(PROGRAMS $<TARGET_FILE:quillmark> DESTINATION . RENAME quillmark-portable COMPONENT portable
        EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/data/insert.cfg DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${_licences}/credits.txt ${_licences}/picojson-license.txt ${_licences}/md4c-license.md
        DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
# install(PROGRAMS) is not stripped by --strip or CPack: strip the copy.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/quillmark-portable\")
endif()" COMPONENT portable EXCLUDE_FROM_ALL)
# The libraries a desktop lacks go beside it (cmake/BundleLibraries.cmake).
find_program(QM_PATCHELF patchelf REQUIRED)
install(CODE "set(QM_PORTABLE_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
set(QM_PROGRAM quillmark-portable)
set(QM_PATCHELF \"${QM_PATCHELF}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/BundleLibraries.cmake\")" COMPONENT portable EXCLUDE_FROM_ALL)
