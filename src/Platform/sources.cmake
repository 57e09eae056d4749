# Sources of src/Platform (the Linux layer, one file per mechanism):
# window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  ${_dir}/PosixFiles.cpp
  # process start and watch (updater hand-over)
  ${_dir}/PosixProcess.cpp

)
list(APPEND QM_GUI_SOURCES

)
