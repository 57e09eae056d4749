# Sources of updater: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # updater logic: metadata, settings, schedule, jobs, transfers, package checks, hand-over
  ${_dir}/AppUpdateMetadata.cpp
  ${_dir}/UpdateSettings.cpp
  ${_dir}/UpdateSchedule.cpp
  ${_dir}/HttpsTransfer.cpp
  ${_dir}/UpdateJob.cpp
  ${_dir}/PackageVerifier.cpp
  ${_dir}/PortableUpdate.cpp
  ${_dir}/UpdateHandOver.cpp
)
list(APPEND QM_GUI_SOURCES
  # updater object and dialog
  ${_dir}/AppUpdater.cpp
  ${_dir}/UpdateDialog.cpp
)
