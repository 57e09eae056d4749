# Sources of src/Platform (the Linux layer, one file per mechanism):
# window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  ${_dir}/HunspellDictionaries.cpp
  ${_dir}/PosixFiles.cpp
  # process start and watch (updater hand-over)
  ${_dir}/PosixProcess.cpp

  # global hot key
  ${_dir}/KeyCodeMap.cpp

  # hand-over socket
  ${_dir}/PeerCredentials.cpp
  ${_dir}/UnixSocketClient.cpp

  # HTTP requests (updater, external images)
  ${_dir}/CurlRequest.cpp

  # opening files and addresses with the desktop's applications
  ${_dir}/DesktopLauncher.cpp

)
list(APPEND QM_GUI_SOURCES
  # global hot key
  ${_dir}/X11Connection.cpp
  ${_dir}/X11HotKeyGrab.cpp
  ${_dir}/X11KeyNames.cpp
  ${_dir}/X11RawKeys.cpp

  # hand-over socket
  ${_dir}/UnixSocketServer.cpp

  # main window: the program of the active window
  ${_dir}/X11ActiveWindow.cpp

  # settings dialog: the programs that have windows
  ${_dir}/X11ClientPrograms.cpp

  # capture clipboard
  ${_dir}/X11ClipboardWatch.cpp

  # appearance
  ${_dir}/GtkTheme.cpp
  ${_dir}/GtkWidgets.cpp
  # main-window menus: accelerators shown, routed by the window
  ${_dir}/GtkMenuAccelerators.cpp

  # controls and layout kit
  ${_dir}/GtkAccessibility.cpp

)
