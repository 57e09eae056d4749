# Read by cpack for each generator: the Debian package holds the system
# install, the ZIP archive the portable folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program Unspecified) # rules without a component belong to the system install
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "quillmark")
  set(CPACK_DEBIAN_PROGRAM_FILE_NAME DEB-DEFAULT)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL portable)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_PACKAGE_FILE_NAME "quillmark-${CPACK_PACKAGE_VERSION}-portable")
  set(CPACK_ARCHIVE_PORTABLE_FILE_NAME "quillmark-${CPACK_PACKAGE_VERSION}-portable")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
