# Sources of src/Utility: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # shared helpers
  ${_dir}/begutils.cpp
  ${_dir}/ExTimeMacros.cpp
  ${_dir}/NoteLinks.cpp
  ${_dir}/Utf16.cpp

  # localisation and single instance
  ${_dir}/DatabaseLockName.cpp
  ${_dir}/HandOverProtocol.cpp
  ${_dir}/LocalizationHelper.cpp

)
list(APPEND QM_GUI_SOURCES
  # window helpers
  ${_dir}/WindowHelpers.cpp

  # icons

  # localisation and single instance
  ${_dir}/SingleInstance.cpp

)
