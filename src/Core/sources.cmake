# Sources of src/Core: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # note database file and file identity
  ${_dir}/FileIdentity.cpp
  ${_dir}/MyDataProvider.cpp
  ${_dir}/SqlCipherDatabase.cpp

  # note store operations
  ${_dir}/MemoryNotesTree.cpp
  ${_dir}/MyDataProviderExport.cpp
  ${_dir}/MyDataProviderFile.cpp
  ${_dir}/MyDataProviderImages.cpp
  ${_dir}/MyDataProviderReads.cpp
  ${_dir}/MyDataProviderSupport.cpp
  ${_dir}/MyDataProviderWrites.cpp
  ${_dir}/NotesTreeItems.cpp
)
list(APPEND QM_GUI_SOURCES
  # notes tree
  ${_dir}/MyQMTreeCtrl.cpp
  ${_dir}/MyQMTreeDragDrop.cpp
  ${_dir}/MyTreeBase.cpp
)
