// What the window reports about synchronisation: all is well, or why it
// could not look at the shared folder.
#pragma once

enum class SyncStatus
{
    Fine,
    ReplicaUnreadable,
    FolderUnavailable,
    // The working database could not be copied out of the folder.
    WorkingFileStuck,
};
