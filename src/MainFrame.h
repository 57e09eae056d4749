// The program's one main window: the notes tree beside the note pane in a
// pane manager, the search panel below, the tray icon, the global hot key,
// its timers and the working note store. Mostly hidden; shown on demand.
#pragma once

#include "Core/MyQMTreeCtrl.h"
#include "Gui/NotePane.h"
#include "HotKeyManager.h"
#include "Utility/HandOverProtocol.h"

#include <functional>
#include <memory>
#include <optional>
#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/timer.h>

class AppUpdater;
class PasswordDlg;
struct FileIdentity;
class CTrayIcon;
class MyDataProvider;
class WindowManagerHelper;
class wxNotificationMessageBase;
class wxTextCtrl;
class wxSearchCtrl;

// Clears one of the main window's busy flags when it ends; the owner sets the
// flag when it takes the guard.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool* flag) : m_flag(flag) {}
    ~ScopedFlag() { *m_flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool* m_flag;
};

class MainFrame : public wxFrame, public NotePaneHost, public NotesTreeHost
{
public:
    enum
    {
        ID_FORCED_EXIT = 10001,
        ID_NOTE_TOOLBAR = 10002,
        ID_BACKUP_TIMER = 10003,
        ID_RELOAD_DATABASE = 10013,
        ID_SAVE_DATABASE = 10014,
        ID_LOCK_DATABASE = 10016,
        ID_BACKUP_NOW = 10020,
        ID_AUTOSAVE_TIMER = 10004,
        ID_ALWAYS_ON_TOP = 10006,
        ID_MINIMIZE_TO_TRAY = 10012,
        ID_NOTES_TREE = 10040,
        ID_SEARCH_PANEL = 10041,
        ID_SEARCH_BOX = 10044,
        ID_NOTE_LOAD_TIMER = 10058,
        ID_SAVE_RETRY_TIMER = 10078,
        ID_SYNC_CHECK_TIMER = 10079,
        ID_SYNC_PUBLISH_TIMER = 10080,
    };

    class PaneManager : public wxAuiManager
    {
    public:
        PaneManager()
            : wxAuiManager(nullptr,
                           wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_LIVE_RESIZE)
        {
        }
        using wxAuiManager::Repaint;
    };

    MainFrame();
    ~MainFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    void InitDialog() override;

    // Showing, hiding and leaving.
    void ToggleMainWindow(int virtualKey);
    void MinimizeToTray();
    bool IsIdle() const;
    bool ExitApplication(bool force);
    void ShowMainWindow();
    void ShowFromTray();
    void UpdateTrayIcon(bool show, bool consultSetting);
    void ApplyMinimizeOnClose(bool value);
    // A desktop notification in one of two slots, replacing the slot's earlier
    // one; a click on it shows the main window.
    void ShowNotification(int slot, const wxString& message, int flags);
    bool SaveAllForRestart();
    bool ExitForUpdate();
    // A request of a second start or of the update helper; false refuses it.
    bool HandleHandOverRequest(HandOverRequest request);

    // Notes.
    void LoadDatabase(const wxString& password);
    void LoadSelectedNote(bool reload);
    bool SaveNote() override;
    bool SaveAll(bool force);
    int SaveDatabaseNow();
    // Saving (MainFrameSaving.cpp).
    int AutoSave(bool quiet);
    bool SaveCurrentNoteTo(MyDataProvider& target);
    void ApplySaveInterval(int minutes);
    int GetSaveIntervalMinutes() const { return m_saveIntervalMinutes; }
    bool IsSaveRetryPending() const { return m_saveRetryTimer.IsRunning(); }
    // The working database (MainFrameDatabase.cpp) and its backups (MainFrameBackup.cpp).
    bool CloseDatabase();
    void ClearNotesView();
    void SelectAfterLoad(bool noShow);
    void FinishDatabaseLoad(bool noShow);
    void ReplaceDataProvider(std::unique_ptr<MyDataProvider> store, bool noShow);
    std::unique_ptr<MyDataProvider> OpenDatabaseSnapshot(const wxString& path, bool createIfMissing,
                                                         bool interactive);
    void ReloadDatabase();
    bool BackupDatabaseFile(bool showMessage);
    bool BackupExternalDatabase(const wxString& path, const FileIdentity& expected);
    bool CompactDatabase(bool contentChanged, wxString& errorText);
    bool IsBackupFolderOverLimit() const { return m_backupFolderOverLimit; }
    PasswordDlg* GetPasswordDialog() const { return m_passwordDialog; }
    // Selection (MainFrameSelection.cpp).
    void FlushPendingNoteLoad();
    bool IsNoteLoadPending() const { return m_loadPending; }

    // Layout and state.
    void LoadLayout();
    void SaveLayout();
    void SaveOptions();
    void SaveState();

    void SetTrayHoverWindow(wxWindow* window) { m_trayHoverWindow = window; }
    AppUpdater* GetUpdater() const { return m_updater; }
    int GetToolbarSetting() const { return m_toolbarSetting; }
    bool IsWindowCreated() const { return m_windowCreated; }

    PaneManager& GetPaneManager() { return m_paneManager; }
    CMyQMTreeCtrl* GetNotesTree() const { return m_notesTree; }
    NotePane* GetNotePane() const { return m_notePane; }
    MyDataProvider* GetStore() const { return m_store.get(); }
    CTrayIcon* GetTrayIcon() const { return m_trayIcon.get(); }
    int GetCurrentNoteId() const { return m_currentNoteId; }

    // The note pane's requests.
    bool OpenInBrowser(const wxString& link) override;
    void ShowNoteStatus(const wxString& text) override;

    // Questions and messages go through this when set (tests answer them).
    using MessageBoxHook = std::function<int(const wxString& message, const wxString& caption, long style)>;
    static void SetMessageBoxHook(MessageBoxHook hook);
    // A message box of the main window, through the hook when one is set.
    int ShowMessageBox(const wxString& message, const wxString& caption, long style)
    {
        return AskUser(message, caption, style);
    }
    // Whether the desktop shows tray icons; tests may decide it.
    static void SetTrayAvailableForTesting(std::optional<bool> available);
    static bool IsTrayAvailable();

private:
    void CreatePanes();
    void CreateNotePane(bool wordWrap);
    // Hands the spelling settings to the note pane.
    void ApplySpellingOptions();
    void CreateMenus();
    void CreateSearchPanel();
    void InitOptions();
    void HideWindow();
    bool CanHideToTray() const;
    int SaveCurrentNote(bool quietWhenBusy);
    int AskUser(const wxString& message, const wxString& caption, long style, const wxString& yesLabel = {},
                const wxString& noLabel = {});

    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnHotKey(wxCommandEvent& event);
    void OnMinimizeToTrayClick(wxCommandEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnForcedExit(wxCommandEvent& event);
    void OnAlwaysOnTopClick(wxCommandEvent& event);
    void OnAutoSaveTimer(wxTimerEvent& event);
    void OnDelayedSaveTimer(wxTimerEvent& event);
    void OnNoteLoadTimer(wxTimerEvent& event);
    void OnBackupTimer(wxTimerEvent& event);
    void OnSaveDBClick(wxCommandEvent& event);
    void OnUpdateSaveDB(wxUpdateUIEvent& event);
    void OnReloadDBClick(wxCommandEvent& event);
    void OnLockDBClick(wxCommandEvent& event);
    void OnBackupNowClick(wxCommandEvent& event);
    void OnTreeKeyDown(wxKeyEvent& event);
    void OnPaneClose(wxAuiManagerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnTreeSelChanging(wxTreeEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);

    // Owned objects; the note store is released last.
    std::unique_ptr<MyDataProvider> m_store;
    std::unique_ptr<WindowManagerHelper> m_windowHelper;
    std::unique_ptr<CTrayIcon> m_trayIcon;
    AppUpdater* m_updater = nullptr; // the updater arrives with its own work
    HotKeyManager m_hotKeys;
    PaneManager m_paneManager;

    CMyQMTreeCtrl* m_notesTree = nullptr;
    NotePane* m_notePane = nullptr;
    wxWindow* m_searchPanel = nullptr;
    wxSearchCtrl* m_searchBox = nullptr;

    wxTimer* m_backupTimer = nullptr;
    wxTimer* m_autoSaveTimer = nullptr;
    wxTimer m_noteLoadTimer;
    wxTimer m_saveRetryTimer;
    wxTimer m_syncCheckTimer;
    wxTimer m_syncPublishTimer;

    bool m_windowCreated = false;
    bool m_busyCommand = false;
    bool m_busyExitForUpdate = false;
    bool m_busyExiting = false;
    bool m_busyReloading = false;
    bool m_busyDatabaseFile = false;
    bool m_passwordDialogPending = false;

    bool m_treeRebuild = false; // the tree is being emptied or filled
    int m_currentNoteId = 0;
    int m_currentNoteType = 1;
    bool m_loadPending = false;
    bool m_savedEditable = true;
    bool m_keyboardSelection = false;
    wxLongLong m_lastSelectionChange = 0;
    wxTreeItemId m_previousNoteItem;
    PasswordDlg* m_passwordDialog = nullptr;
    bool m_syncOnFirstLoad = true;
    bool m_backupFolderOverLimit = false;
    void ReleasePasswordDialog();

    bool m_minimizeOnClose = true;
    bool m_minimizeToTaskBar = false;
    bool m_confirmExit = true;
    int m_saveIntervalMinutes = 1;
    int m_toolbarSetting = 0;
    long m_uses = 0;
    wxString m_appsFilter;

    std::unique_ptr<wxNotificationMessageBase> m_notifications[2];

    wxWindow* m_trayHoverWindow = nullptr;
    wxWindow* m_returnWindow = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The process-wide main window, or null.
extern MainFrame* g_mainFrame;

// The shown, enabled modal dialog among the top-level windows (the last one), or null.
wxWindow* GetActiveModalDialog();
