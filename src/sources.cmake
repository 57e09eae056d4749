# Sources of src: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # saving and backups
  ${_dir}/BackupNames.cpp
  ${_dir}/RecentDatabases.cpp

  # application start-up and configuration
  ${_dir}/AppStartup.cpp
  ${_dir}/ConfigFile.cpp
  ${_dir}/InsertMenuEntries.cpp

  # global hot key
  ${_dir}/HotKey.cpp
  ${_dir}/HotKeyAppsFilter.cpp
  ${_dir}/ModifierTapDetector.cpp

  # window geometry
  ${_dir}/WindowGeometry.cpp

  # synchronisation
  ${_dir}/SyncVersions.cpp
  ${_dir}/SyncReplicas.cpp
  ${_dir}/SyncLegacy.cpp
  ${_dir}/SyncState.cpp
  ${_dir}/SyncScan.cpp
  ${_dir}/SyncDecision.cpp
  ${_dir}/SyncPublish.cpp
  ${_dir}/SyncOnLoad.cpp

  # note files and search
  ${_dir}/NoteFiles.cpp
  ${_dir}/NoteFilesExport.cpp
  ${_dir}/NoteSearch.cpp

  # search, editing, links and the Insert menu
  ${_dir}/WebLinks.cpp

)
list(APPEND QM_GUI_SOURCES
  # main window
  ${_dir}/AppContext.cpp
  ${_dir}/MainFrame.cpp
  ${_dir}/MainFrameLayout.cpp
  ${_dir}/MainFrameBackup.cpp
  ${_dir}/MainFrameCompaction.cpp
  ${_dir}/MainFrameDatabase.cpp
  ${_dir}/MainFrameSaving.cpp
  ${_dir}/MainFrameSelection.cpp
  ${_dir}/MainFrameVisibility.cpp
  # main-window commands by topic
  ${_dir}/MainFrameCommands.cpp

  ${_dir}/MainFrameNoteCommands.cpp

  ${_dir}/MainFrameEditing.cpp
  ${_dir}/MainFrameSearch.cpp
  ${_dir}/MainFrameFind.cpp
  ${_dir}/MainFrameInsertMenu.cpp
  ${_dir}/MainFrameLinks.cpp

  ${_dir}/MainFrameNoteFiles.cpp
  ${_dir}/MainFramePrinting.cpp
  ${_dir}/MainFrameCaptureAbout.cpp

  ${_dir}/MainFrameDatabaseCommands.cpp
  ${_dir}/MainFrameDatabaseSwitch.cpp
  ${_dir}/MainFrameDatabaseReplace.cpp

  ${_dir}/MainFrameSync.cpp

  ${_dir}/MainFrameOptions.cpp

  ${_dir}/MainFrameWizards.cpp

  ${_dir}/MyApp.cpp
  ${_dir}/TrayIcon.cpp

  # global hot key
  ${_dir}/CMyHotKeyControlWrapper.cpp
  ${_dir}/HotKeyManager.cpp
  ${_dir}/HotKeyText.cpp

  # window geometry
  ${_dir}/WindowManagerHelper.cpp

)
