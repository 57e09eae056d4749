// The tests' and benchmarks' one way to the main window's private members:
// MainFrameTestDoor(frame).Name(…) calls frame->Name(…), and
// MainFrameTestDoor::Name(…) the static member of that name.
#pragma once

#include "ui/mainframe/MainFrame.h"

#include <utility>

// One member of the window through the door, with its own arguments.
#define QM_MAIN_FRAME_DOOR(name)                                                                             \
    template <typename... Args> decltype(auto) name(Args&&... args) const                                    \
    {                                                                                                        \
        return m_frame->name(std::forward<Args>(args)...);                                                   \
    }
// Needs no door object and no window, so these can be called before a frame exists. The name must
// be a static member of MainFrame: a non-static one would fail to compile here for want of an
// object. Both macros are undefined at the end of the header, so their names don't reach the files
// that include it.
#define QM_MAIN_FRAME_STATIC_DOOR(name)                                                                      \
    template <typename... Args> static decltype(auto) name(Args&&... args)                                   \
    {                                                                                                        \
        return MainFrame::name(std::forward<Args>(args)...);                                                 \
    }

// Each macro entry makes a member template that passes its arguments on with their value category,
// and decltype(auto) returns exactly what the window returned, references included. Default
// arguments of the window's member still apply, because fewer arguments are simply passed on, and
// overloads are chosen from the forwarded types. A braced list can't be deduced, so callers must
// name its type. Private members are reachable only because access is checked in this class, which
// MainFrame has to declare a friend. Renaming a listed member in MainFrame breaks the build here
// until its entry follows.
class MainFrameTestDoor
{
public:
    // Only stores the pointer, so a temporary door for one call is cheap. References returned by a
    // call come from the window and outlive the door. A null frame is not caught here: the first
    // forwarded call would dereference it.
    explicit MainFrameTestDoor(MainFrame* frame) : m_frame(frame) {}

    // The switches of the commands, also as member pointers for tables of cases.
    bool FillNewFromClipboard() const { return m_frame->FillNewFromClipboard(); }
    // Written out because a plain function has one type: &MainFrameTestDoor::AllowTabInTextEditor
    // is a bool (MainFrameTestDoor::*)() const and fits into an array beside the other switches. A
    // macro entry is a template, whose address has no type until the arguments are fixed.
    bool AllowTabInTextEditor() const { return m_frame->AllowTabInTextEditor(); }
    bool HideFindDialogAfterFirstFind() const { return m_frame->HideFindDialogAfterFirstFind(); }
    bool ConfirmationNewNote() const { return m_frame->ConfirmationNewNote(); }
    bool ConfirmationExit() const { return m_frame->ConfirmationExit(); }

    // The window's parts.
    QM_MAIN_FRAME_DOOR(GetNotePane)
    QM_MAIN_FRAME_DOOR(GetNotesTree)
    QM_MAIN_FRAME_DOOR(GetPaneManager)
    QM_MAIN_FRAME_DOOR(GetUpdater)
    QM_MAIN_FRAME_DOOR(GetNoteToolbar)
    QM_MAIN_FRAME_DOOR(GetTreeContextMenu)
    QM_MAIN_FRAME_DOOR(GetInsertMenu)
    QM_MAIN_FRAME_DOOR(GetSearchField)
    QM_MAIN_FRAME_DOOR(GetFindData)
    QM_MAIN_FRAME_DOOR(GetFindDialog)
    QM_MAIN_FRAME_DOOR(GetPasswordDialog)
    QM_MAIN_FRAME_DOOR(GetEditorShortcutsDialog)
    QM_MAIN_FRAME_DOOR(GetHotKeyManager)
    QM_MAIN_FRAME_DOOR(CreateInsertMenu)
    QM_MAIN_FRAME_DOOR(CreateNoteToolbar)
    QM_MAIN_FRAME_DOOR(CreateSwitchDatabaseMenu)
    QM_MAIN_FRAME_DOOR(AppendNoteFormatMenu)

    // Showing and hiding, the database, saving and the selection.
    QM_MAIN_FRAME_DOOR(ToggleMainWindow)
    QM_MAIN_FRAME_DOOR(MinimizeToTray)
    QM_MAIN_FRAME_DOOR(IsModalDialogOpen)
    QM_MAIN_FRAME_DOOR(SetModalDialogOpen)
    QM_MAIN_FRAME_DOOR(LoadDatabase)
    QM_MAIN_FRAME_DOOR(ReloadDatabase)
    QM_MAIN_FRAME_DOOR(CloseDatabase)
    QM_MAIN_FRAME_DOOR(ClearNotesView)
    QM_MAIN_FRAME_DOOR(SaveDatabaseNow)
    QM_MAIN_FRAME_DOOR(IsSaveRetryPending)
    QM_MAIN_FRAME_DOOR(BackupDatabaseFile)
    QM_MAIN_FRAME_DOOR(CompactDatabase)
    QM_MAIN_FRAME_DOOR(IsBackupFolderOverLimit)
    QM_MAIN_FRAME_DOOR(RestoreDatabaseFile)
    QM_MAIN_FRAME_DOOR(SwitchDatabaseTo)
    QM_MAIN_FRAME_DOOR(AskDatabasePassword)
    QM_MAIN_FRAME_DOOR(ShowDatabaseRecoveryError)
    QM_MAIN_FRAME_DOOR(FlushPendingNoteLoad)
    QM_MAIN_FRAME_DOOR(IsNoteLoadPending)
    QM_MAIN_FRAME_DOOR(GetCurrentNoteId)

    // Commands, appearance and editing.
    QM_MAIN_FRAME_DOOR(GetHotKeyAppsFilter)
    QM_MAIN_FRAME_DOOR(SearchString)
    QM_MAIN_FRAME_DOOR(SetSearchString)
    QM_MAIN_FRAME_DOOR(GetNoteFont)
    QM_MAIN_FRAME_DOOR(GetTreeFont)
    QM_MAIN_FRAME_DOOR(ApplySpellingOptions)
    QM_MAIN_FRAME_DOOR(AddNoteAt)
    QM_MAIN_FRAME_DOOR(CanEditCurrentNote)
    QM_MAIN_FRAME_DOOR(IsNoteEditable)
    QM_MAIN_FRAME_DOOR(IsMarkdownNote)
    QM_MAIN_FRAME_DOOR(CanChangeNoteFormat)
    QM_MAIN_FRAME_DOOR(AcceptsMoveAccelerator)
    QM_MAIN_FRAME_DOOR(MoveItemFor)
    QM_MAIN_FRAME_DOOR(OnMoveLinesClick)
    QM_MAIN_FRAME_DOOR(OnUpdateMoveLines)
    QM_MAIN_FRAME_DOOR(ShowEditorShortcuts)
    QM_MAIN_FRAME_DOOR(InsertCapturedText)
    QM_MAIN_FRAME_DOOR(InsertSnippet)
    QM_MAIN_FRAME_DOOR(FindWithDialogText)
    QM_MAIN_FRAME_DOOR(ReplaceInNote)
    QM_MAIN_FRAME_DOOR(ReplaceAllInNote)
    QM_MAIN_FRAME_DOOR(ShowSpellingLanguagesDialog)

    // Synchronisation.
    QM_MAIN_FRAME_DOOR(GetSyncFolderSetting)
    QM_MAIN_FRAME_DOOR(GetSyncFolder)
    QM_MAIN_FRAME_DOOR(IsAutomaticSyncEnabled)
    QM_MAIN_FRAME_DOOR(MoveDatabaseOutOfSyncFolder)
    QM_MAIN_FRAME_DOOR(SyncDatabaseOnLoad)
    QM_MAIN_FRAME_DOOR(GetSyncStatus)
    QM_MAIN_FRAME_DOOR(StartSyncCheck)
    QM_MAIN_FRAME_DOOR(IsSyncScanRunning)
    QM_MAIN_FRAME_DOOR(AreSyncTimersRunning)
    QM_MAIN_FRAME_DOOR(GetSyncCheckMinutes)
    QM_MAIN_FRAME_DOOR(GetSyncPublishMinutes)
    QM_MAIN_FRAME_DOOR(GetSyncCheckOnOpen)
    QM_MAIN_FRAME_DOOR(SyncNow)
    QM_MAIN_FRAME_DOOR(HasPendingSyncConflict)
    QM_MAIN_FRAME_DOOR(SetSyncSchedule)
    QM_MAIN_FRAME_DOOR(ApplySyncOptions)
    QM_MAIN_FRAME_DOOR(MigrateLegacySyncFolder)

    // Wizards.
    QM_MAIN_FRAME_DOOR(ShowQuickStart)
    QM_MAIN_FRAME_DOOR(ShowWhatsNew)

    // Static members: the tests' hooks and pure decisions.
    QM_MAIN_FRAME_STATIC_DOOR(SetMessageBoxHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetTrayAvailableForTesting)
    QM_MAIN_FRAME_STATIC_DOOR(SetNoteDialogHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetFileChooserHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetPasswordPromptHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetSpellingDialogHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetSearchProgressHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetSearchProgressAtOnce)
    QM_MAIN_FRAME_STATIC_DOOR(SetSyncChoiceHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetSyncPasswordHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetSyncScanHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetOptionsDialogHook)
    QM_MAIN_FRAME_STATIC_DOOR(SetWizardHook)
    QM_MAIN_FRAME_STATIC_DOOR(AppendBranchToTree)
    QM_MAIN_FRAME_STATIC_DOOR(DescribeSelectionLength)
    QM_MAIN_FRAME_STATIC_DOOR(PlanStartupDialogs)

private:
    // Not owned; the window must outlive any door still in use. The pointer target is not const,
    // so the const methods above can still call members that change the window.
    MainFrame* m_frame;
};

#undef QM_MAIN_FRAME_DOOR
#undef QM_MAIN_FRAME_STATIC_DOOR
