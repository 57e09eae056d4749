// The settings dialog's commands, and the main window as the dialog sees it.
#include "AppContext.h"
#include "Gui/InterfaceFont.h"
#include "Gui/ThemeColours.h"
#include "HotKeyAppsFilter.h"
#include "MainFrame.h"
#include "Options/OptionsDlg.h"
#include "Options/OptionsHost.h"
#include "Utility/WindowHelpers.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fdrepdlg.h>
#include <wx/menu.h>

namespace
{
// Holds the hook in a function-local static, which is built on first use and so doesn't depend on
// the order in which globals are set up. The reference lets the setter replace the same object
// that ShowOptionsDialog calls. Until one is set the hook is empty, and the dialog runs modally.
MainFrame::OptionsDialogHook& DialogHook()
{
    static MainFrame::OptionsDialogHook hook;
    return hook;
}

bool ReadBoolOption(const char* key, bool defaultValue)
{
    return wxConfigBase::Get()->ReadBool(key, defaultValue);
}
} // namespace

// What the settings dialog's pages call on the main window.
class MainFrameOptionsHost : public OptionsHost
{
public:
    // Keeps a reference only, so the frame must outlive the host.
    explicit MainFrameOptionsHost(MainFrame& frame) : m_frame(frame) {}

    bool IsReady() const override { return m_frame.IsWindowCreated(); }
    wxWindow* GetWindow() const override { return &m_frame; }
    int ShowMessage(const wxString& message, const wxString& caption, long style) override
    {
        return m_frame.ShowMessageBox(message, caption, style);
    }

    int GetToolbarSetting() const override { return m_frame.m_toolbarSetting; }
    // Reads the stored font and not the one the pane shows, so a preview in progress doesn't
    // change the answer.
    wxFont GetNoteFont() const override { return ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont()); }

    // Shows values that the dialog has not stored: nothing is written to the configuration here.
    // ApplyStoredInterface reads the stored values again and so takes a preview back.
    void ShowInterfacePreview(const InterfacePreview& p) override
    {
        // A negative toolbar value means no change; 0 is a real setting and is taken over.
        if (p.toolbar >= 0)
            m_frame.m_toolbarSetting = p.toolbar;
        if (m_frame.m_notePane)
            m_frame.m_notePane->SetFontAndColours(p.noteFont, p.noteBackground, p.noteForeground);
        if (CMyQMTreeCtrl* tree = m_frame.m_notesTree)
        {
            tree->SetRowStyle(p.treeRowHeight, p.treeSelectionStyle);
            tree->ShowIcons(p.showNoteIcons);
            tree->SetFont(p.treeFont);
            tree->SetForegroundColour(p.treeForeground);
            tree->SetBackgroundColour(p.treeBackground);
            tree->Refresh();
        }
        // Needs no check for the tree here, because DockNotesTree returns by itself when there is
        // none.
        DockNotesTree(p.treeOnRight);
    }

    // Puts the look back to what the configuration holds. Changed options must be written before
    // this call, as they are read from there and not from the dialog.
    void ApplyStoredInterface() override
    {
        m_frame.m_toolbarSetting =
            static_cast<int>(wxConfigBase::Get()->ReadLong("/Options/ToolbarSettings", 6));
        const ThemeColours& theme = GetThemeColours();
        const wxFont noteFont = ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont());
        // With theme colours on, the stored note colours are not read at all; with them off, the
        // theme still supplies the default for a missing key.
        const bool noteTheme = UseThemeNoteColours();
        const wxColour noteBg = noteTheme
                                    ? theme.ControlBackground
                                    : ReadColourOption("/Options/BackgroundColour", theme.ControlBackground);
        const wxColour noteFg =
            noteTheme ? theme.Text : ReadColourOption("/Options/ForegroundColour", theme.Text);
        if (m_frame.m_notePane)
            m_frame.m_notePane->SetFontAndColours(noteFont, noteBg, noteFg);
        if (CMyQMTreeCtrl* tree = m_frame.m_notesTree)
        {
            tree->ApplyOptions();
            const bool fromNote = ReadBoolOption("/Options/UseNoteFontColorForTree", false);
            const bool treeTheme = UseThemeTreeColours();
            tree->SetFont(fromNote ? noteFont
                                   : ReadFontFromConfig("/Options/TreeFont2", GetDefaultTreeFont()));
            // The note's colours come first, then the theme, then the tree's own stored colour.
            // With UseNoteFontColorForTree on, the tree takes noteFg even when theme colours are
            // chosen for the tree, and noteFg may be a stored colour. The background below follows
            // the same order.
            tree->SetForegroundColour(fromNote ? noteFg
                                      : treeTheme
                                          ? theme.Text
                                          : ReadColourOption("/Options/TreeForegroundColour", theme.Text));
            tree->SetBackgroundColour(
                fromNote    ? noteBg
                : treeTheme ? theme.ControlBackground
                            : ReadColourOption("/Options/TreeBackgroundColour", theme.ControlBackground));
            tree->Refresh();
        }
        DockNotesTree(ReadBoolOption("/Options/NotesTreeOnRight", false));
    }

    // Only repaints the pane; no font is read or set here.
    void ApplyFonts() override
    {
        if (m_frame.m_notePane)
            m_frame.m_notePane->Refresh();
    }

    void SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options) override
    {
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

    bool GetMinimizeOnClose() const override { return m_frame.m_minimizeOnClose; }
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
    void ApplySyncOptions(const Options::SyncChanges&) override {}
    void ReloadHotKeyAppsFilter() override
    {
        // Rebuilds the filter from the stored text, so the new text must be in the configuration
        // before this is called.
        m_frame.m_appsFilter =
            MakeHotKeyAppsFilter(wxConfigBase::Get()->Read("/Options/HotKeyAppsFilter", wxString()));
    }
    void ApplyAdvancedOptions() override
    {
        m_frame.m_confirmExit = ReadBoolOption("/Options/ConfirmationExit", true);
    }

private:
    // Moves the tree's pane to the wanted side. A pane docked elsewhere, such as at the top, is
    // moved as well, since only the wanted side itself counts as done.
    void DockNotesTree(bool right)
    {
        if (!m_frame.m_notesTree)
            return;
        wxAuiPaneInfo& pane = m_frame.m_paneManager.GetPane(m_frame.m_notesTree);
        // GetPane answers an unknown window with a placeholder whose IsOk is false, and that must
        // not be changed. Returning when the side is already right saves a new layout on each
        // preview.
        if (!pane.IsOk() ||
            (right ? pane.dock_direction == wxAUI_DOCK_RIGHT : pane.dock_direction == wxAUI_DOCK_LEFT))
            return;
        if (right)
            pane.Right();
        else
            pane.Left();
        // Right and Left only change the pane's record; the windows move when the manager updates.
        m_frame.m_paneManager.Update();
    }

    MainFrame& m_frame;
};

void MainFrame::SetOptionsDialogHook(OptionsDialogHook hook)
{
    // Setting an empty hook brings back the normal modal dialog.
    DialogHook() = std::move(hook);
}

// Runs the settings dialog, then acts on what it asked for once it is gone. An empty page name
// leaves the dialog on its own first choice.
void MainFrame::ShowOptionsDialog(const wxString& page)
{
    // The order matters: with another modal dialog open, the note isn't saved at all. If saving
    // fails, the settings stay closed.
    if (IsModalDialogOpen() || !SaveNote())
        return;
    SetModalDialogOpen(true);
    bool restart = false;
    bool setPassword = false;
    int result = wxID_CANCEL;
    {
        // Declared before the host and the dialog, so it is destroyed after both. The host in turn
        // comes before the dialog that uses it.
        ScopedFlag modal(&m_modalDialogOpen);
        MainFrameOptionsHost host(*this);
        COptionsDlg dialog(host, this, 10000, _("Options"));
        if (!page.empty())
            dialog.SelectPage(page);
        // A hook receives the finished dialog, and its return value stands in for that of
        // ShowModal.
        result = DialogHook() ? DialogHook()(dialog) : dialog.ShowModal();
        // Both answers are copied out here because the dialog ends with this block.
        restart = dialog.IsRestartNeeded();
        setPassword = dialog.WantsSetPasswordAfterClose();
    }
    Refresh();
    // Any other answer than OK drops the wish for a restart or a password too.
    if (result != wxID_OK)
        return;
    // The event is queued, so the command runs from the event loop and not inside this call. The
    // queue takes ownership of the new event.
    if (setPassword)
        QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_SET_PASSWORD));
    // Asked later from the event loop, after this method has returned. The lambda captures only
    // the window, since the dialog no longer exists by then; a pending call is dropped if the
    // window is destroyed first.
    if (restart)
        CallAfter(
            [this]
            {
                // The restart needs both the user's OK and a requestRestart callback that has been
                // set; Cancel leaves the program running.
                if (AskUser(_("Quillmark will restart to apply the selected theme or language."),
                            wxTheApp->GetAppDisplayName(), wxOK | wxCANCEL | wxICON_INFORMATION) == wxOK &&
                    GetAppContext().requestRestart)
                    GetAppContext().requestRestart(false);
            });
}

void MainFrame::OnOptionsClick(wxCommandEvent&)
{
    ShowOptionsDialog(wxString());
}

void MainFrame::OnBackupOptionsClick(wxCommandEvent&)
{
    // The page is named by its translated text, not by a fixed key.
    ShowOptionsDialog(_("Backup"));
}

void MainFrame::OnSyncOptionsClick(wxCommandEvent&)
{
    ShowOptionsDialog(_("Synchronize"));
}
