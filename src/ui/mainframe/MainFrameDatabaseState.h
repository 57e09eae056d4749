// The working database's commands' state: the password dialog while the
// database waits for its password, the start-up dialogs put off until it
// loaded, the "Switch database" submenu, the backup folder's finding and
// the files whose foreign objects were reported.
#pragma once

#include "ui/mainframe/MainFrame.h"

#include <set>
#include <wx/menu.h>
#include <wx/weakref.h>

class PasswordDlg;

struct MainFrame::DatabaseState
{
    // A top-level child of the window; ReleasePasswordDialog destroys it.
    PasswordDlg* passwordDialog = nullptr;
    bool passwordDialogPending = false;
    // Quick Start and What's new asked for while the dialog waits.
    bool quickStartDeferred = false;
    bool whatsNewDeferred = false;
    // The last submenu made, rebuilt in place after every switch.
    wxWeakRef<wxMenu> switchDatabaseMenu;
    // The backup timer found the folder over its size limit.
    bool backupFolderOverLimit = false;
    // Files whose objects of other programs were reported in this run.
    std::set<wxString> foreignObjectsReported;
};
