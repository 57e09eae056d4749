# Release packages with CPack (`cpack` in the build folder, or scripts/release):
#   quillmark_<version>_amd64.deb   the system install (Debian package)
#   quillmark-<version>-portable.zip the portable package: one folder holding
#                                   quillmark-portable and its licence texts,
#                                   the layout the portable update accepts
# CPack installs the build as it is: its install step builds nothing (no tests
# or benchmarks); scripts/release builds the packaged targets first, in parallel.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME "quillmark")
set(CPACK_PACKAGE_VENDOR "Quillmark")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick notes in a tree, as plain text or Markdown")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillmark.org/")
set(CPACK_PACKAGE_CONTACT "Quillmark <dev@quillmark.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;ZIP")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")

# Debian package: the "program" component, installed below /usr.
set(CPACK_DEBIAN_PACKAGE_NAME "quillmark")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillmark keeps notes (plain text or Markdown) in a tree, in one SQLite file\nthat can be encrypted. A global hot key brings up its window; notes are saved\nautomatically.")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hunspell-en-us")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

# Each generator takes its own component (see QmCPackOptions.cmake).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/QmCPackOptions.cmake")
set(CPACK_COMPONENTS_ALL program portable)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
include(CPack)
