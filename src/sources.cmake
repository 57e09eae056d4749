# Sources of src: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # application start-up and configuration
  ${_dir}/AppStartup.cpp
  ${_dir}/ConfigFile.cpp
  ${_dir}/InsertMenuEntries.cpp

)
list(APPEND QM_GUI_SOURCES
  # main window

)
