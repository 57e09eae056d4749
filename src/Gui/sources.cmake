# Sources of src/Gui: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # spell checking
  ${_dir}/SpellChecker.cpp

  # Markdown logic

  # appearance
  ${_dir}/InterfaceScale.cpp
  ${_dir}/ToolTipLayout.cpp

)
list(APPEND QM_GUI_SOURCES
  # appearance
  ${_dir}/AppearanceCss.cpp
  ${_dir}/FluentToolTip.cpp
  ${_dir}/InterfaceFont.cpp
  ${_dir}/ThemeColours.cpp
  ${_dir}/ThemedMenus.cpp
  ${_dir}/UserThemes.cpp

  # controls and layout kit

  # note pane and preview

  # dialogs

)
