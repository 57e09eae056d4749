# Sources of src/Gui: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # spell checking
  ${_dir}/SpellChecker.cpp

  # Markdown logic

)
list(APPEND QM_GUI_SOURCES
  # appearance

  # controls and layout kit

  # note pane and preview

  # dialogs

)
