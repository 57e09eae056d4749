# Sources of src/Options: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # Settings pages: load, validate and save over the configuration
  ${_dir}/OptionsAdvanced.cpp
  ${_dir}/OptionsApplicationFilter.cpp
  ${_dir}/OptionsBackup.cpp
  ${_dir}/OptionsConfig.cpp
  ${_dir}/OptionsDatabase.cpp
  ${_dir}/OptionsDialogClose.cpp
  ${_dir}/OptionsGeneral.cpp
  ${_dir}/OptionsHotkey.cpp
  ${_dir}/OptionsInterface.cpp
  ${_dir}/OptionsMarkdownPreview.cpp
  ${_dir}/OptionsRestartRules.cpp
  ${_dir}/OptionsSync.cpp
)
list(APPEND QM_GUI_SOURCES
  # database file chooser
  ${_dir}/DatabaseFileChooser.cpp
)
