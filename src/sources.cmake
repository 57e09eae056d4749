# Sources of src: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # application start-up and configuration
  ${_dir}/AppStartup.cpp
  ${_dir}/ConfigFile.cpp
  # synchronisation
  ${_dir}/SyncVersions.cpp
  ${_dir}/SyncReplicas.cpp
  ${_dir}/SyncLegacy.cpp
  ${_dir}/SyncState.cpp
  ${_dir}/SyncScan.cpp
  ${_dir}/SyncDecision.cpp
  ${_dir}/SyncPublish.cpp
  ${_dir}/SyncOnLoad.cpp

)
list(APPEND QM_GUI_SOURCES
  # main window

)
