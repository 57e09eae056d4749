// The settings dialog's commands, and the main window as the dialog sees it.
#include "app/AppContext.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fdrepdlg.h>
#include <wx/menu.h>

namespace
{
// Opens the settings dialog and lets its pages act on the main window through
// MainFrameOptionsHost. The host forwards calls to the frame: a preview writes unsaved looks into
// m_options, and ApplyStoredInterface reads the stored settings again, which also undoes a
// preview. ShowOptionsDialog saves the open note, runs the dialog with the host, and leaves the
// password and restart steps until the dialog is gone. The host keeps a reference to the frame, so
// it must not outlive it.
MainFrame::OptionsDialogHook& DialogHook()
{
    static MainFrame::OptionsDialogHook hook;
    return hook;
}
} // namespace

// What the settings dialog's pages call on the main window.
class MainFrameOptionsHost : public OptionsHost
{
public:
    explicit MainFrameOptionsHost(MainFrame& frame) : m_frame(frame) {}

    bool IsReady() const override { return m_frame.IsWindowCreated(); }
    wxWindow* GetWindow() const override { return &m_frame; }
    int ShowMessage(const wxString& message, const wxString& caption, long style) override
    {
        return m_frame.ShowMessageBox(message, caption, style);
    }

    int GetToolbarSetting() const override { return m_frame.m_options->toolbarSetting; }
    // Read from the settings instead of m_options, because a preview overwrites the font held
    // there.
    wxFont GetNoteFont() const override { return ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont()); }

    // Shows looks the user is still trying out and writes none of them to the settings. The fields
    // are filled before ApplyTreeColours runs, so that the repaint can use them.
    void ShowInterfacePreview(const InterfacePreview& p) override
    {
        SetToolbar(p.toolbar);
        m_frame.m_options->noteFont = p.noteFont;
        m_frame.m_options->noteTextColour = p.noteForeground;
        m_frame.m_options->noteBackgroundColour = p.noteBackground;
        m_frame.m_options->treeFont = p.treeFont;
        m_frame.m_options->treeTextColour = p.treeForeground;
        m_frame.m_options->treeBackgroundColour = p.treeBackground;
        if (CMyQMTreeCtrl* tree = m_frame.m_notesTree)
        {
            tree->SetRowStyle(p.treeRowHeight, p.treeSelectionStyle);
            tree->ShowIcons(p.showNoteIcons);
        }
        m_frame.ApplyTreeColours();
        m_frame.DockNotesTree(p.treeOnRight);
    }

    // Takes everything from the settings again, so it serves both after they were stored and to
    // drop a preview.
    void ApplyStoredInterface() override
    {
        SetToolbar(ToolbarIcons::ReadToolbarSetting());
        if (CMyQMTreeCtrl* tree = m_frame.m_notesTree)
            tree->ApplyOptions();
        m_frame.ApplyFontsAndColours();
        m_frame.ApplyNotesTreeSide();
    }

    void ApplyFonts() override { m_frame.ApplyFonts(); }

    void SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options) override
    {
        // The pane may not exist yet, and then the override is dropped.
        if (m_frame.m_notePane)
            m_frame.m_notePane->SetRenderOptionsOverride(options);
    }
    void ReloadExternalImages() override
    {
        if (m_frame.m_notePane)
            m_frame.m_notePane->ReloadExternalImages();
    }

    bool RegisterHotKey(const HotKey& hotKey) override
    {
        return m_frame.m_hotKeys.Register(&m_frame, hotKey);
    }
    bool StartHotKeyCapture(CMyHotKeyControlWrapper* field) override
    {
        return m_frame.m_hotKeys.StartCapture(&m_frame, field);
    }
    void StopHotKeyCapture() override { m_frame.m_hotKeys.StopCapture(); }

    bool GetMinimizeOnClose() const override { return m_frame.m_options->minimizeOnClose; }
    void ApplyMinimizeOnClose(bool value) override { m_frame.ApplyMinimizeOnClose(value); }
    void UpdateTrayIcon(bool show) override { m_frame.UpdateTrayIcon(show, false); }

    wxString GetDatabasePath() const override { return GetAppContext().databasePath; }
    int GetSaveIntervalMinutes() const override { return m_frame.GetSaveIntervalMinutes(); }
    void ApplySaveInterval(int minutes) override { m_frame.ApplySaveInterval(minutes); }
    bool SwitchDatabase(const wxString& path, bool clone) override
    {
        return m_frame.SwitchDatabase(path, clone);
    }
    bool BackupNow() override { return m_frame.BackupDatabaseFile(true); }
    void ApplySyncOptions(const Options::SyncSettings& settings, const Options::SyncChanges& changes) override
    {
        // The new schedule is set before any timers restart, so they start with the new minutes.
        // When both parts changed, the folder branch does the one restart; the other branch covers
        // a change of schedule alone.
        if (changes.schedule)
            m_frame.SetSyncSchedule(static_cast<int>(settings.checkMinutes),
                                    static_cast<int>(settings.publishMinutes), settings.checkOnOpen);
        if (changes.folder)
            m_frame.ApplySyncOptions(settings.folder, settings.automatic); // restarts the timers too
        else if (changes.schedule)
            m_frame.RestartSyncTimers();
    }
    void ReloadHotKeyAppsFilter() override { m_frame.LoadHotKeyAppsFilter(); }
    void ApplyAdvancedOptions() override { m_frame.ReloadOptionSwitches(); }

private:
    // A new toolbar setting rebuilds the note toolbar and the menu icons.
    void SetToolbar(int setting)
    {
        // A negative setting leaves the toolbar alone, and an unchanged one skips rebuilding the
        // icons, which would otherwise happen on every preview.
        if (setting < 0 || setting == m_frame.m_options->toolbarSetting)
            return;
        m_frame.m_options->toolbarSetting = setting;
        m_frame.RefreshIcons();
    }

    MainFrame& m_frame;
};

// The hook receives the finished dialog in place of ShowModal; an empty one restores the real
// dialog.
void MainFrame::SetOptionsDialogHook(OptionsDialogHook hook)
{
    DialogHook() = std::move(hook);
}

void MainFrame::ShowOptionsDialog(const wxString& page)
{
    // Pages can switch or back up the database while the dialog is open, so the note's text must
    // be stored first. If that fails, the dialog doesn't open.
    if (IsModalDialogOpen() || !SaveNote())
        return;
    SetModalDialogOpen(true);
    bool restart = false;
    bool setPassword = false;
    int result = wxID_CANCEL;
    {
        // This block ends the lives of the dialog and its host before the follow-up steps. What
        // they need is copied out first, since the dialog can't be asked afterwards.
        ScopedFlag modal(&m_modalDialogOpen);
        MainFrameOptionsHost host(*this);
        COptionsDlg dialog(host, this, 10000, _("Options"));
        if (!page.empty())
            dialog.SelectPage(page);
        result = DialogHook() ? DialogHook()(dialog) : dialog.ShowModal();
        restart = dialog.IsRestartNeeded();
        setPassword = dialog.WantsSetPasswordAfterClose();
    }
    Refresh();
    if (result != wxID_OK)
        return;
    // Queued rather than called, so the password command starts after this handler has returned.
    // QueueEvent takes ownership of the event.
    if (setPassword)
        QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_SET_PASSWORD));
    // Postponed as well, so the restart is not requested from inside the menu handler.
    if (restart)
        CallAfter([this] { AskRestartForAppearance(); });
}

wxString MainFrame::GetAppearanceRestartQuestion()
{
    return _("Quillmark will restart to apply the selected theme or language.");
}

// True only if the user agreed, a restart callback is set and that callback accepted. The order
// matters: the callback is tested before it is called, and nothing is requested after Cancel.
bool MainFrame::AskRestartForAppearance()
{
    return AskUser(GetAppearanceRestartQuestion(), wxTheApp->GetAppDisplayName(),
                   wxOK | wxCANCEL | wxICON_INFORMATION) == wxOK &&
           GetAppContext().requestRestart && GetAppContext().requestRestart(false);
}

void MainFrame::OnOptionsClick(wxCommandEvent&)
{
    ShowOptionsDialog(wxString());
}

void MainFrame::OnBackupOptionsClick(wxCommandEvent&)
{
    // The page is chosen by its translated caption, so this text must match the page's title in
    // every language.
    ShowOptionsDialog(_("Backup"));
}

void MainFrame::OnSyncOptionsClick(wxCommandEvent&)
{
    ShowOptionsDialog(_("Synchronize"));
}
