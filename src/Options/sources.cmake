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
  # Settings dialog: the dialog, its page tree and its pages
  ${_dir}/OPAdvanced.cpp
  ${_dir}/OPApplicationFilter.cpp
  ${_dir}/OPBackup.cpp
  ${_dir}/OPDatabase.cpp
  ${_dir}/OPGeneral.cpp
  ${_dir}/OPHotKeys.cpp
  ${_dir}/OPInterface.cpp
  ${_dir}/OPSync.cpp
  ${_dir}/OptionsDlg.cpp
  ${_dir}/OptionsDlgMarkdown.cpp
  ${_dir}/OptionsDlgScaling.cpp
  ${_dir}/OptionsPageSupport.cpp
  ${_dir}/OptionsTree.cpp

  # database file chooser
  ${_dir}/DatabaseFileChooser.cpp
)
