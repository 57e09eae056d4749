// The Options dialog over a real configuration file: every page's keys round
// trip, Cancel changes no byte, which changes ask for a restart, the autostart
// entry, the small display, Ctrl + wheel re-scaling and a refused hot key.
#include "NestedCompositor.h"
#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "appearance/InterfaceScale.h"
#include "support/TestSupport.h"
#include "sync/SyncState.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/platform/DesktopSession.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/dialogs/DatabaseFileChooser.h"
#include "ui/hotkey/CMyHotKeyControlWrapper.h"
#include "ui/platform/X11ClientPrograms.h"
#include "ui/settings/OPAdvanced.h"
#include "ui/settings/OPApplicationFilter.h"
#include "ui/settings/OPBackup.h"
#include "ui/settings/OPDatabase.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OPHotKeys.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OPSync.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsTree.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dialog.h>
#include <wx/fontpicker.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using TestSupport::TempDir;

namespace
{
// The main window as the dialog sees it, recording what the dialog asks of it.
class FakeHost : public OptionsHost
{
public:
    bool IsReady() const override { return ready; }
    wxWindow* GetWindow() const override { return nullptr; }
    int ShowMessage(const wxString& message, const wxString&, long) override
    {
        messages.push_back(message);
        return wxOK;
    }
    int GetToolbarSetting() const override { return toolbar; }
    wxFont GetNoteFont() const override { return *wxNORMAL_FONT; }
    void ShowInterfacePreview(const InterfacePreview& p) override
    {
        ++previews;
        lastPreview = p;
    }
    void ApplyStoredInterface() override { ++storedApplied; }
    void ApplyFonts() override { ++fontsApplied; }
    void SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options) override
    {
        markdownOverride = options != nullptr;
    }
    void ReloadExternalImages() override { ++imageReloads; }
    bool RegisterHotKey(const HotKey& hotKey) override
    {
        registered.push_back(hotKey);
        return acceptHotKey;
    }
    bool StartHotKeyCapture(CMyHotKeyControlWrapper*) override { return false; }
    void StopHotKeyCapture() override {}
    bool GetMinimizeOnClose() const override { return minimizeOnClose; }
    void ApplyMinimizeOnClose(bool value) override { minimizeOnClose = value; }
    void UpdateTrayIcon(bool show) override { trayIcon = show; }
    wxString GetDatabasePath() const override { return GetAppContext().databasePath; }
    int GetSaveIntervalMinutes() const override { return saveInterval; }
    void ApplySaveInterval(int minutes) override { saveInterval = minutes; }
    bool SwitchDatabase(const wxString& path, bool) override
    {
        GetAppContext().databasePath = path;
        return true;
    }
    bool BackupNow() override { return true; }
    void ApplySyncOptions(const Options::SyncSettings& settings, const Options::SyncChanges& changes) override
    {
        ++syncApplied;
        if (changes.folder && !changes.otherDatabase)
            Options::SaveSyncSettings(settings, *wxConfigBase::Get(), settings.databasePath);
    }
    void ReloadHotKeyAppsFilter() override {}
    void ApplyAdvancedOptions() override {}

    bool ready = true;
    bool acceptHotKey = true;
    bool minimizeOnClose = true;
    std::optional<bool> trayIcon;
    bool markdownOverride = false;
    int toolbar = 6;
    int saveInterval = 1;
    int previews = 0, storedApplied = 0, fontsApplied = 0, imageReloads = 0, syncApplied = 0;
    InterfacePreview lastPreview;
    std::vector<HotKey> registered;
    std::vector<wxString> messages;
};

// A dialog on a display of a given work area.
class SmallDisplayDialog : public COptionsDlg
{
public:
    SmallDisplayDialog(OptionsHost& host, const wxRect& area) : COptionsDlg(host, nullptr), m_area(area) {}
    wxRect GetDisplayWorkArea() const override
    {
        return m_area.IsEmpty() ? COptionsDlg::GetDisplayWorkArea() : m_area;
    }
    void Refit() { FitToDisplay(GetSize(), false); }

private:
    wxRect m_area;
};

class OptionsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedContext = GetAppContext();
        AppContext& context = GetAppContext();
        context = AppContext();
        context.dataFolder = m_dir.Path() + "/";
        context.databasePath = m_dir.File("notes2.db");
        context.programFolder = m_dir.Path() + "/Program Files/";
        context.programPath = context.programFolder + "QuillMark";
        m_configPath = m_dir.File("quillmark3.cfg");
        m_config = new wxFileConfig(wxEmptyString, wxEmptyString, m_configPath, wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE);
        m_previous = wxConfigBase::Set(m_config);
        m_config->Write("/Options/HotKey", 0);
        m_config->Write("/Options/HotKeyVK", 0);
        m_config->Flush();
        wxGetEnv("XDG_CONFIG_HOME", &m_savedXdg);
        wxSetEnv("XDG_CONFIG_HOME", m_dir.File("xdg"));
        CLocalizationHelper::SetProgramFolder(context.programFolder);
        wxTheApp->SetAppName("Quillmark");
    }

    void TearDown() override
    {
        CLocalizationHelper::SetProgramFolder(wxString());
        SetInterfaceFontScalePreview(0);
        SetDatabaseFileChooserHook(nullptr);
        wxConfigBase::Set(m_previous);
        delete m_config;
        if (m_savedXdg.empty())
            wxUnsetEnv("XDG_CONFIG_HOME");
        else
            wxSetEnv("XDG_CONFIG_HOME", m_savedXdg);
        GetAppContext() = m_savedContext;
    }

    std::unique_ptr<COptionsDlg> Open() { return std::make_unique<COptionsDlg>(m_host, nullptr); }

    // OK as the button does; true when the pages were saved.
    static bool PressOk(COptionsDlg& dialog)
    {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(ok);
        return dialog.WasApplied();
    }

    std::string FileBytes() const { return TestSupport::ReadBinary(m_configPath); }

    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
        {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    void AddLanguages()
    {
        for (const char* code : {"de", "fr"})
        {
            const wxString folder = GetAppContext().programFolder + "Languages/" + code;
            wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            TestSupport::WriteBinary(folder + "/messages.mo", "");
        }
    }

    TempDir m_dir;
    AppContext m_savedContext;
    wxString m_configPath;
    wxString m_savedXdg;
    wxFileConfig* m_config = nullptr;
    wxConfigBase* m_previous = nullptr;
    FakeHost m_host;
};

int Selection(FluentComboBox* choice)
{
    return choice->GetSelection();
}

TEST_F(OptionsDlgTest, EveryPageKeepsWhatOkStoredWhenOpenedAgain)
{
    AddLanguages();
    m_config->Write("/Options/Localization/LanguageStr", "de");
    const wxString syncFolder = m_dir.File("shared");
    struct Case
    {
        const char* name;
        std::function<void(COptionsDlg&)> change;
        std::function<void(COptionsDlg&)> check; // on the reopened dialog
    };
    const Case cases[] = {
        {"general switches",
         [](COptionsDlg& d)
         {
             d.GetGeneralPage()->GetToggle(0)->SetValue(false);
             d.GetGeneralPage()->GetToggle(1)->SetValue(false);
             d.GetGeneralPage()->GetToggle(4)->SetValue(false);
         },
         [this](COptionsDlg& d)
         {
             EXPECT_FALSE(d.GetGeneralPage()->GetToggle(0)->GetValue());
             EXPECT_FALSE(d.GetGeneralPage()->GetToggle(1)->GetValue());
             EXPECT_FALSE(d.GetGeneralPage()->GetToggle(4)->GetValue());
             EXPECT_FALSE(m_config->ReadBool("/Options/ShowIconInSystray", true));
             EXPECT_EQ(m_host.trayIcon, std::optional<bool>(false)) << "the tray icon goes at once";
         }},
        // English (built in), French, German.
        {"language", [](COptionsDlg& d) { d.GetGeneralPage()->GetLanguageChoice()->SetSelection(1); },
         [this](COptionsDlg& d)
         {
             EXPECT_EQ(m_config->Read("/Options/Localization/LanguageStr", ""), "fr");
             EXPECT_EQ(Selection(d.GetGeneralPage()->GetLanguageChoice()), 1);
         }},
        {"hot key",
         [](COptionsDlg& d) {
             d.GetHotKeyPage()->SetEditedHotKey(HotKey{'K', HotKey::ModControl, 0, 0});
         },
         [this](COptionsDlg& d)
         {
             EXPECT_EQ(d.GetHotKeyPage()->GetEditedHotKey(), (HotKey{'K', HotKey::ModControl, 0, 0}));
             ASSERT_EQ(m_host.registered.size(), 1u);
             EXPECT_EQ(m_config->ReadLong("/Options/HotKey", 0), 'K');
         }},
        {"interface",
         [](COptionsDlg& d)
         {
             COPInterface* page = d.GetInterfacePage();
             page->GetRowHeightChoice()->SetSelection(6);
             page->GetSelectionStyleChoice()->SetSelection(1);
             page->GetTreeOnRightToggle()->SetValue(true);
             page->GetShowIconsToggle()->SetValue(false);
             page->GetToolbarChoice()->SetSelection(5);
         },
         [this](COptionsDlg& d)
         {
             COPInterface* page = d.GetInterfacePage();
             EXPECT_EQ(Selection(page->GetRowHeightChoice()), 6);
             EXPECT_EQ(m_config->ReadLong("/Options/TreeRowHeight", 0), 105);
             EXPECT_EQ(Selection(page->GetSelectionStyleChoice()), 1);
             EXPECT_TRUE(page->GetTreeOnRightToggle()->GetValue());
             EXPECT_FALSE(page->GetShowIconsToggle()->GetValue());
             EXPECT_EQ(m_config->ReadLong("/Options/ToolbarSettings", 0), 2);
         }},
        {"Markdown preview",
         [](COptionsDlg& d)
         {
             d.GetMarkdownChoice(0)->SetSelection(2);
             d.GetMarkdownChoice(3)->SetSelection(20);
             d.GetMarkdownTableBorders()->SetValue(false);
             d.GetMarkdownExternalImages()->SetSelection(0);
         },
         [this](COptionsDlg& d)
         {
             EXPECT_EQ(m_config->ReadLong("/Options/MarkdownParagraphSpacing", 0), 50);
             EXPECT_EQ(m_config->ReadLong("/Options/MarkdownPreviewMargin", 0), 40);
             EXPECT_EQ(Selection(d.GetMarkdownChoice(3)), 20);
             EXPECT_FALSE(d.GetMarkdownTableBorders()->GetValue());
             EXPECT_EQ(Selection(d.GetMarkdownExternalImages()), 0);
             EXPECT_EQ(m_host.imageReloads, 1);
         }},
        {"database interval",
         [](COptionsDlg& d) { d.GetDatabasePage()->GetIntervalField()->ChangeValue("20"); },
         [this](COptionsDlg& d)
         {
             EXPECT_EQ(m_host.saveInterval, 20);
             EXPECT_EQ(d.GetDatabasePage()->GetIntervalField()->GetValue(), "20");
         }},
        {"backup",
         [this](COptionsDlg& d)
         {
             d.GetBackupPage()->GetEnableToggle()->SetValue(false);
             d.GetBackupPage()->GetPeriodField()->ChangeValue("7");
             d.GetBackupPage()->GetFolderField()->ChangeValue(m_dir.File("safe"));
         },
         [this](COptionsDlg& d)
         {
             EXPECT_FALSE(d.GetBackupPage()->GetEnableToggle()->GetValue());
             EXPECT_EQ(d.GetBackupPage()->GetPeriodField()->GetValue(), "7");
             EXPECT_EQ(d.GetBackupPage()->GetFolderField()->GetValue(), m_dir.File("safe"));
         }},
        {"synchronization",
         [syncFolder](COptionsDlg& d)
         {
             COPSync* page = d.GetSyncPage();
             page->SetFolder(syncFolder);
             page->GetAutomaticToggle()->SetValue(true);
             page->GetCheckField()->ChangeValue("45");
             page->GetInstanceField()->ChangeValue("  laptop ");
         },
         [this, syncFolder](COptionsDlg& d)
         {
             COPSync* page = d.GetSyncPage();
             EXPECT_EQ(page->GetFolderField()->GetValue(), syncFolder);
             EXPECT_TRUE(page->GetAutomaticToggle()->GetValue());
             EXPECT_EQ(page->GetCheckField()->GetValue(), "45");
             EXPECT_EQ(page->GetInstanceField()->GetValue(), "  laptop ") << "stored exactly as typed";
             EXPECT_EQ(m_config->Read(GetSyncFolderKey(GetAppContext().databasePath), ""), syncFolder);
         }},
        {"application filter",
         [](COptionsDlg& d)
         {
             EXPECT_TRUE(d.GetApplicationFilterPage()->AddApplication("/opt/Games/Game.bin", false));
             EXPECT_TRUE(d.GetApplicationFilterPage()->AddApplication("/usr/bin/Viewer", false));
         },
         [this](COptionsDlg& d)
         {
             EXPECT_EQ(m_config->Read("/Options/HotKeyAppsFilter", ""),
                       "/opt/Games/Game.bin*/usr/bin/Viewer*");
             EXPECT_EQ(d.GetApplicationFilterPage()->GetList()->GetItemText(0), "Game.bin");
         }},
        {"advanced",
         [](COptionsDlg& d)
         {
             d.GetAdvancedPage()->GetToggle(1)->SetValue(true);
             d.GetAdvancedPage()->GetToggle(4)->SetValue(false);
             d.GetAdvancedPage()->GetNameField()->ChangeValue("");
             d.GetAdvancedPage()->GetSearchField()->ChangeValue("https://example.org/?q={SelectedText}");
         },
         [](COptionsDlg& d)
         {
             EXPECT_TRUE(d.GetAdvancedPage()->GetToggle(1)->GetValue());
             EXPECT_FALSE(d.GetAdvancedPage()->GetToggle(4)->GetValue());
             EXPECT_EQ(d.GetAdvancedPage()->GetNameField()->GetValue(), "") << "an empty name is kept";
             EXPECT_EQ(d.GetAdvancedPage()->GetSearchField()->GetValue(),
                       "https://example.org/?q={SelectedText}");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            auto dialog = Open();
            c.change(*dialog);
            EXPECT_TRUE(PressOk(*dialog));
            EXPECT_TRUE(dialog->WasApplied());
        }
        auto again = Open();
        c.check(*again);
        const std::string before = FileBytes();
        EXPECT_TRUE(PressOk(*again));
        again.reset();
        EXPECT_EQ(FileBytes(), before) << "OK without changes stores nothing new";
    }
}

TEST_F(OptionsDlgTest, CancelLeavesTheFileAsItWasAndUndoesThePreviews)
{
    Open().reset(); // the first closing remembers the page
    const std::string before = FileBytes();
    ASSERT_FALSE(before.empty());
    {
        auto dialog = Open();
        dialog->GetGeneralPage()->GetToggle(0)->SetValue(false);
        dialog->GetHotKeyPage()->SetEditedHotKey(HotKey{'Q', HotKey::ModAlt, 0, 0});
        dialog->GetInterfacePage()->GetThemeChoice()->SetSelection(2);
        dialog->GetInterfacePage()->GetRowHeightChoice()->SetSelection(9);
        dialog->GetInterfacePage()->ApplyPreview();
        dialog->GetMarkdownChoice(1)->SetSelection(4);
        dialog->UpdateMarkdownPreview();
        EXPECT_TRUE(m_host.markdownOverride);
        dialog->GetDatabasePage()->GetIntervalField()->ChangeValue("9");
        dialog->GetBackupPage()->GetPeriodField()->ChangeValue("3");
        dialog->GetSyncPage()->GetInstanceField()->ChangeValue("desk");
        dialog->GetApplicationFilterPage()->AddApplication("/bin/game", false);
        dialog->GetAdvancedPage()->GetToggle(0)->SetValue(false);
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dialog->ProcessWindowEvent(cancel);
        EXPECT_FALSE(dialog->IsRestartNeeded());
    }
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(m_host.markdownOverride) << "the preview returns to the stored layout";
    EXPECT_GE(m_host.storedApplied, 1) << "the main window shows the stored look again";
    EXPECT_TRUE(m_host.registered.empty());
    EXPECT_EQ(m_host.saveInterval, 1);
    EXPECT_EQ(TestSupport::ReadBinary(m_configPath + ".bak"), before) << "the guard copy follows the closing";
}

TEST_F(OptionsDlgTest, OnlyAThemeOrLanguageChangeAsksForARestart)
{
    AddLanguages();
    m_config->Write("/Options/Localization/LanguageStr", "de");
    struct Case
    {
        const char* name;
        std::function<void(COptionsDlg&)> change;
        bool restart;
    };
    const Case cases[] = {
        {"nothing", [](COptionsDlg&) {}, false},
        {"theme", [](COptionsDlg& d) { d.GetInterfacePage()->GetThemeChoice()->SetSelection(2); }, true},
        {"language", [](COptionsDlg& d) { d.GetGeneralPage()->GetLanguageChoice()->SetSelection(1); }, true},
        {"row height, scale and fonts",
         [](COptionsDlg& d)
         {
             d.GetInterfacePage()->GetRowHeightChoice()->SetSelection(3);
             d.GetInterfacePage()->GetScaleChoice()->SetSelection(7);
             d.GetMarkdownChoice(2)->SetSelection(1);
         },
         false},
        {"the stored theme chosen again",
         [](COptionsDlg& d) { d.GetInterfacePage()->GetThemeChoice()->SetSelection(2); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto dialog = Open();
        c.change(*dialog);
        ASSERT_TRUE(PressOk(*dialog));
        EXPECT_EQ(dialog->IsRestartNeeded(), c.restart);
    }
    EXPECT_EQ(m_config->ReadLong("/Options/Theme", 0), 2);
    EXPECT_DOUBLE_EQ(m_config->ReadDouble("/Options/InterfaceFontScale", 0), 1.1);
}

TEST_F(OptionsDlgTest, StartAtLoginWritesReadsAndRemovesTheAutostartEntry)
{
    const wxString entry = m_dir.File("xdg") + "/autostart/quillmark.desktop";
    ASSERT_FALSE(wxFileExists(entry));
    for (bool portable : {false, true})
    {
        SCOPED_TRACE(portable ? "portable" : "installed");
        GetAppContext().portable = portable;
        {
            auto dialog = Open();
            EXPECT_FALSE(dialog->GetGeneralPage()->GetToggle(3)->GetValue());
            dialog->GetGeneralPage()->GetToggle(3)->SetValue(true);
            PressOk(*dialog);
        }
        std::string text = TestSupport::ReadBinary(entry);
        const std::string exec =
            portable
                ? "Exec=\"" + (m_dir.Path() + "/Program Files/QuillMark").utf8_string() + "\" --portable\n"
                : "Exec=\"" + (m_dir.Path() + "/Program Files/QuillMark").utf8_string() + "\"\n";
        EXPECT_NE(text.find(exec), std::string::npos) << text;
        {
            auto dialog = Open();
            EXPECT_TRUE(dialog->GetGeneralPage()->GetToggle(3)->GetValue()) << "read back from the entry";
            PressOk(*dialog);
            EXPECT_EQ(TestSupport::ReadBinary(entry), text) << "OK without change leaves the entry alone";
            dialog.reset();
            dialog = Open();
            dialog->GetGeneralPage()->GetToggle(3)->SetValue(false);
            PressOk(*dialog);
        }
        EXPECT_FALSE(wxFileExists(entry));
    }
    // An entry of another copy of the program shows the switch off and stays.
    wxFileName::Mkdir(wxFileName(entry).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const std::string other =
        "[Desktop Entry]\nType=Application\nName=Quillmark\nExec=/opt/other/quillmark\n";
    TestSupport::WriteBinary(entry, other);
    GetAppContext().portable = false;
    auto dialog = Open();
    EXPECT_FALSE(dialog->GetGeneralPage()->GetToggle(3)->GetValue());
    PressOk(*dialog);
    EXPECT_EQ(TestSupport::ReadBinary(entry), other);
}

TEST_F(OptionsDlgTest, FitsASmallDisplayWithScrollingPagesAndTree)
{
    const wxRect area(0, 0, 800, 600);
    SmallDisplayDialog dialog(m_host, area);
    dialog.Refit();
    const wxRect shown = dialog.GetRect();
    EXPECT_TRUE(area.Contains(shown))
        << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
    EXPECT_LE(dialog.GetTree()->GetMinSize().x, 800 / 3);
    EXPECT_EQ(dialog.GetTree()->GetMinSize().y, 1) << "the tree scrolls instead of growing the dialog";
    ASSERT_TRUE(dialog.SelectPage("Interface"));
    dialog.Layout();
    OptionsViewport* viewport = dialog.GetViewport();
    viewport->FitInside();
    EXPECT_GT(viewport->GetVirtualSize().y, viewport->GetClientSize().y) << "the long page scrolls";
    EXPECT_EQ(dialog.GetCurrentPageLabel(), "Interface");
    EXPECT_EQ(dialog.GetCurrentPage(), dialog.GetInterfacePage());

    // A display narrower than the tree wants: the tree takes a third at most.
    SmallDisplayDialog narrow(m_host, wxRect(100, 50, 420, 300));
    narrow.Refit();
    EXPECT_LE(narrow.GetTree()->GetMinSize().x, 140);
    EXPECT_TRUE(wxRect(100, 50, 420, 300).Contains(narrow.GetRect()));
}

TEST_F(OptionsDlgTest, CtrlWheelRescalesLiveAndStepsBackExactly)
{
    auto dialog = Open();
    dialog->Move(3000, 0);
    dialog->Show();
    wxWindow* target = dialog->GetInterfacePage()->GetScaleChoice();
    wxStaticText* title = nullptr;
    for (wxWindow* child : dialog->GetChildren())
        for (wxWindow* inner : child->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(inner))
                title = text;
    ASSERT_TRUE(title);
    const double titleSize = title->GetFont().GetFractionalPointSize();
    const wxSize fieldMin = dialog->GetDatabasePage()->GetIntervalField()->GetParent()->GetMinSize();

    uint32_t time = 1000;
    auto wheel = [&](int rotation, bool shift = false, bool horizontal = false)
    {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(target);
        event.m_controlDown = true;
        event.m_shiftDown = shift;
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = horizontal ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
        event.SetTimestamp(time);
        time += 50;
        return COptionsDlg::RouteMouseWheel(event);
    };
    EXPECT_FALSE(wheel(120, true)) << "Ctrl+Shift+wheel is left alone";
    EXPECT_FALSE(wheel(120, false, true)) << "a horizontal wheel is left alone";
    EXPECT_DOUBLE_EQ(dialog->GetCurrentScale(), 1.0);

    EXPECT_TRUE(wheel(120));
    EXPECT_DOUBLE_EQ(dialog->GetCurrentScale(), 1.05);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.05) << "the scale is previewed";
    EXPECT_EQ(Selection(dialog->GetInterfacePage()->GetScaleChoice()), 6) << "the page shows 105%";
    EXPECT_NEAR(title->GetFont().GetFractionalPointSize(), titleSize * 1.05, 0.01);
    EXPECT_GE(m_host.fontsApplied, 1) << "the main window follows";
    EXPECT_TRUE(wheel(120));
    EXPECT_DOUBLE_EQ(dialog->GetCurrentScale(), 1.05) << "one step per gesture";

    EXPECT_TRUE(wheel(-120));
    EXPECT_DOUBLE_EQ(dialog->GetCurrentScale(), 1.0);
    EXPECT_DOUBLE_EQ(title->GetFont().GetFractionalPointSize(), titleSize);
    EXPECT_EQ(dialog->GetDatabasePage()->GetIntervalField()->GetParent()->GetMinSize(), fieldMin);

    dialog->Hide();
    dialog.reset();
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.0) << "the preview ends with the dialog";
    EXPECT_FALSE(m_config->HasEntry("/Options/InterfaceFontScale"));
}

TEST_F(OptionsDlgTest, ARefusedHotKeyKeepsTheDialogOpenWithNothingSaved)
{
    TestSupport::LogCapture log;
    m_host.acceptHotKey = false;
    auto dialog = Open();
    const std::string before = FileBytes();
    dialog->GetHotKeyPage()->SetEditedHotKey(HotKey{'J', HotKey::ModControl | HotKey::ModAlt, 0, 0});
    dialog->GetInterfacePage()->GetRowHeightChoice()->SetSelection(8);
    dialog->GetAdvancedPage()->GetToggle(0)->SetValue(false);
    EXPECT_FALSE(PressOk(*dialog)) << "the dialog stays open";
    EXPECT_FALSE(dialog->WasApplied());
    EXPECT_TRUE(log.Contains("Could not register the global hotkey."));
    m_config->Flush();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(m_config->HasEntry("/Options/TreeRowHeight"));
    EXPECT_FALSE(m_config->HasEntry("/Options/FillNewFromClipboard"));

    m_host.acceptHotKey = true; // another try succeeds and saves everything
    EXPECT_TRUE(PressOk(*dialog));
    EXPECT_EQ(m_config->ReadLong("/Options/HotKey", 0), 'J');
    EXPECT_EQ(m_config->ReadLong("/Options/TreeRowHeight", 0), 115);
}

TEST_F(OptionsDlgTest, AfterASwitchThePerDatabaseFoldersStayWithTheirDatabase)
{
    const wxString first = GetAppContext().databasePath;
    const wxString second = m_dir.File("other.db");
    m_config->Write(GetSyncFolderKey(first), m_dir.File("shared"));
    SetDatabaseFileChooserHook([this](wxWindow*) { return m_dir.File("other"); });
    auto dialog = Open();
    dialog->GetSyncPage()->SetFolder(m_dir.File("moved"));
    dialog->GetBackupPage()->GetFolderField()->ChangeValue(m_dir.File("elsewhere"));
    dialog->GetSyncPage()->GetInstanceField()->ChangeValue("desk");
    dialog->GetDatabasePage()->SwitchDatabase(false);
    EXPECT_EQ(GetAppContext().databasePath, second) << "\".db\" is added to the chosen name";
    EXPECT_EQ(dialog->GetDatabasePage()->GetPathField()->GetValue(), second);
    Pump(); // the page ends the dialog through OK
    EXPECT_TRUE(dialog->WasApplied());
    EXPECT_EQ(m_config->Read(GetSyncFolderKey(first), ""), m_dir.File("shared"))
        << "the old database keeps its folder";
    EXPECT_FALSE(m_config->HasEntry(GetSyncFolderKey(second)));
    EXPECT_FALSE(m_config->HasEntry("/Options/Backup/Path"));
    EXPECT_EQ(m_config->Read("/Options/Sync/InstanceName", ""), "desk")
        << "settings of all databases are saved";

    // Choosing the working database itself does nothing.
    SetDatabaseFileChooserHook([second](wxWindow*) { return second; });
    auto again = Open();
    again->GetDatabasePage()->SwitchDatabase(true);
    Pump();
    EXPECT_FALSE(again->WasApplied());
}

TEST_F(OptionsDlgTest, ApplicationFilterRefusesStarsAndDuplicatesAndDeletesTheSelection)
{
    auto dialog = Open();
    COPApplicationFilter* page = dialog->GetApplicationFilterPage();
    EXPECT_FALSE(wxWindow::FindWindowByName("WaylandFilterNote", page))
        << "a plain X server sees every program";
    for (const char* path : {"/a/one", "/a/two", "/a/three", "/a/four"})
        EXPECT_TRUE(page->AddApplication(path, false));
    EXPECT_FALSE(page->AddApplication("/elsewhere/TWO", false));
    EXPECT_FALSE(page->AddApplication("/odd/na*me", false));
    ASSERT_EQ(m_host.messages.size(), 2u);
    EXPECT_EQ(m_host.messages[0], "This application is already in the list.");
    wxListCtrl* list = page->GetList();
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    page->DeleteSelected();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1), "four");
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    PressOk(*dialog);
    EXPECT_EQ(m_config->Read("/Options/HotKeyAppsFilter", ""), "/a/one*/a/four*");

    // The window programs come once each, ordered by file name, this process left out.
    const std::vector<wxString> merged = X11ClientPrograms::SortAndMergePrograms(
        {"/usr/bin/zed", "/opt/Alpha", "/usr/bin/zed", "", "/bin/alpha"});
    EXPECT_EQ(merged, (std::vector<wxString>{"/bin/alpha", "/opt/Alpha", "/usr/bin/zed"}));
    for (const wxString& program : X11ClientPrograms::ListWindowPrograms())
        EXPECT_NE(program, X11ClientPrograms::GetProcessProgram(static_cast<unsigned long>(getpid())));
}

TEST_F(OptionsDlgTest, OnWaylandTheApplicationFilterSaysItSeesX11ProgramsOnly)
{
    QM_RUN_IN_NESTED_COMPOSITOR(NestedCompositor::Kind::Weston, true);
    ASSERT_TRUE(DesktopSession::IsWaylandDisplay());
    auto dialog = Open();
    auto* note = dynamic_cast<wxStaticText*>(
        wxWindow::FindWindowByName("WaylandFilterNote", dialog->GetApplicationFilterPage()));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->GetLabelText().Contains("X11 programs only")) << note->GetLabelText();
}

TEST_F(OptionsDlgTest, TheRememberedPageOpensNextTime)
{
    {
        auto dialog = Open();
        EXPECT_EQ(dialog->GetCurrentPageLabel(), "General") << "the first opening";
        ASSERT_TRUE(dialog->SelectPage("Synchronize"));
    }
    auto dialog = Open();
    EXPECT_EQ(dialog->GetCurrentPageLabel(), "Synchronize");
    EXPECT_EQ(dialog->GetCurrentPage(), dialog->GetSyncPage());
    m_config->Write("/Options/OptionsPage", "Gone");
    dialog.reset();
    EXPECT_EQ(Open()->GetCurrentPageLabel(), "Synchronize") << "the dialog writes the page it showed";
}
TEST_F(OptionsDlgTest, MarkdownListsShowTheNearestEntryAndOkStoresOnlyWhatDiffers)
{
    struct Case
    {
        const char* key;
        long stored;
        int list;
        int shown;
        long afterOk; // -1: the stored value stays
    };
    const Case cases[] = {
        {"/Options/MarkdownParagraphSpacing", 30, 0, 1, 25}, // off the grid: the shown entry is stored
        {"/Options/MarkdownPreviewMargin", 5, 3, 3, 6},      // halves round away from zero
        {"/Options/MarkdownQuoteIndent", 1000, 4, 16, -1},   // clamped: not rewritten
        {"/Options/MarkdownListSpacing", 20, 1, 2, -1},      // on the grid
    };
    for (const Case& c : cases)
        m_config->Write(c.key, c.stored);
    auto dialog = Open();
    for (const Case& c : cases)
        EXPECT_EQ(Selection(dialog->GetMarkdownChoice(c.list)), c.shown) << c.key;
    PressOk(*dialog);
    for (const Case& c : cases)
        EXPECT_EQ(m_config->ReadLong(c.key, 0), c.afterOk < 0 ? c.stored : c.afterOk) << c.key;

    dialog = Open();
    dialog->ResetMarkdownPreviewDefaults();
    EXPECT_TRUE(m_host.markdownOverride) << "the reset is previewed";
    PressOk(*dialog);
    EXPECT_FALSE(m_host.markdownOverride) << "OK hands the preview back to the stored values";
    EXPECT_EQ(m_config->ReadLong("/Options/MarkdownQuoteIndent", 0), 500);
    EXPECT_EQ(m_config->ReadLong("/Options/MarkdownParagraphSpacing", 0), 100);
}

TEST_F(OptionsDlgTest, InterfacePreviewFollowsTheColourSwitches)
{
    auto dialog = Open();
    COPInterface* page = dialog->GetInterfacePage();
    page->GetUseThemeNoteColoursToggle()->SetValue(false);
    page->GetColourPicker(0)->SetColour(wxColour(10, 20, 30));
    page->GetUseNoteSettingsToggle()->SetValue(true);
    page->UpdateRowStates();
    page->ApplyPreview();
    EXPECT_FALSE(page->GetTreeFontPicker()->IsEnabled());
    EXPECT_FALSE(page->GetUseThemeTreeColoursToggle()->IsEnabled());
    EXPECT_FALSE(page->GetColourPicker(3)->IsEnabled());
    EXPECT_TRUE(page->GetColourPicker(0)->IsEnabled());
    EXPECT_EQ(m_host.lastPreview.noteForeground, wxColour(10, 20, 30));
    EXPECT_EQ(m_host.lastPreview.treeForeground, wxColour(10, 20, 30)) << "the tree takes the note's colours";
    EXPECT_EQ(m_host.lastPreview.treeFont, m_host.lastPreview.noteFont);

    page->GetUseNoteSettingsToggle()->SetValue(false);
    page->GetUseThemeNoteColoursToggle()->SetValue(true);
    page->UpdateRowStates();
    EXPECT_FALSE(page->GetColourPicker(0)->IsEnabled());
    EXPECT_TRUE(page->GetTreeFontPicker()->IsEnabled());
    dialog.reset();
    EXPECT_FALSE(m_config->HasEntry("/Options/ForegroundColour")) << "previews store nothing";
}

TEST_F(OptionsDlgTest, TheHotKeyEntryDialogChangesTheShownKeyOnlyOnOk)
{
    auto dialog = Open();
    COPHotKeys* page = dialog->GetHotKeyPage();
    EXPECT_EQ(page->GetButton()->GetLabel(), "None");
    struct Step
    {
        const char* name;
        std::function<void(wxDialog&, CMyHotKeyControlWrapper&)> act;
        int result;
        HotKey expected;
    };
    const HotKey tap{VirtualKey::LControl, 0, 2, 0};
    const Step steps[] = {
        {"a tap gesture", [&](wxDialog&, CMyHotKeyControlWrapper& field) { field.SetHotKey(tap); }, wxID_OK,
         tap},
        {"Cancel keeps it",
         [](wxDialog&, CMyHotKeyControlWrapper& field) {
             field.SetHotKey(HotKey{'K', HotKey::ModControl, 0, 0});
         },
         wxID_CANCEL, tap},
        {"Delete empties it",
         [](wxDialog& entry, CMyHotKeyControlWrapper&)
         {
             auto* clear = dynamic_cast<wxButton*>(entry.FindWindow("ClearHotkey"));
             ASSERT_TRUE(clear);
             wxCommandEvent click(wxEVT_BUTTON, clear->GetId());
             click.SetEventObject(clear);
             clear->ProcessWindowEvent(click);
         },
         wxID_OK, HotKey()},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        COPHotKeys::SetEntryDialogHook(
            [&](wxDialog& entry, CMyHotKeyControlWrapper& field)
            {
                if (step.expected == tap && step.result == wxID_OK)
                {
                    auto* win = dynamic_cast<wxCheckBox*>(entry.FindWindow("HotkeyWin"));
                    EXPECT_TRUE(win && win->IsEnabled()) << "Win + is offered for a combination";
                }
                step.act(entry, field);
                return step.result;
            });
        page->ShowHotkeyEntryDialog();
        EXPECT_EQ(page->GetEditedHotKey(), step.expected);
    }
    COPHotKeys::SetEntryDialogHook(nullptr);
    EXPECT_EQ(page->GetButton()->GetLabel(), "None");
    // The keyboard picture stays beside the label through every change.
    GtkWidget* button = page->GetButton()->GetHandle();
    EXPECT_NE(gtk_button_get_image(GTK_BUTTON(button)), nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "None");
    EXPECT_TRUE(page->Save(false)) << "back to the stored value: nothing to register";
    EXPECT_TRUE(m_host.registered.empty());
}

TEST_F(OptionsDlgTest, EveryChoiceIsWideEnoughForItsEntries)
{
    auto dialog = Open();
    dialog->Show();
    Pump();
    std::vector<FluentComboBox*> combos;
    std::function<void(wxWindow*)> collect = [&](wxWindow* window)
    {
        if (auto* combo = dynamic_cast<FluentComboBox*>(window))
            combos.push_back(combo);
        for (wxWindow* child : window->GetChildren())
            collect(child);
    };
    collect(dialog.get());
    ASSERT_FALSE(combos.empty());
    for (FluentComboBox* combo : combos)
    {
        SCOPED_TRACE(combo->GetName().utf8_string());
        // The text area beside the chevron: the width less 10 + 36 DIP.
        const int room = combo->GetMinSize().x - combo->FromDIP(46);
        for (unsigned int i = 0; i < combo->GetCount(); ++i)
            EXPECT_LE(combo->GetTextExtent(combo->GetString(i)).x, room) << combo->GetString(i);
    }
}

TEST_F(OptionsDlgTest, FolderChoicesAndSwitchesEnableTheDependentFields)
{
    auto dialog = Open();
    COPSync* sync = dialog->GetSyncPage();
    // The folder's card is titled after its field.
    wxWindow* folderCard = sync->GetFolderField()->GetParent();
    while (folderCard && !dynamic_cast<FluentSettingsCard*>(folderCard))
        folderCard = folderCard->GetParent();
    ASSERT_TRUE(folderCard);
    auto* heading = dynamic_cast<wxStaticText*>(folderCard->GetChildren().GetFirst()->GetData());
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->GetLabel(), "Path to synchronization folder");
    // A disabled interval row also looks disabled: its label and its number
    // faded towards the card, well below the contrast of readable text (the
    // theme's colours are not greyed by GTK; the secondary text of a
    // description is as dark as readable text).
    const ThemeColours& colours = GetThemeColours();
    ASSERT_NE(colours.Text, colours.SecondaryText);
    auto looksEnabled = [&](wxTextCtrl* field)
    {
        wxWindow* row = field->GetParent()->GetParent();
        wxStaticText* label = nullptr;
        for (wxWindow* child : row->GetChildren())
            if (!label)
                label = dynamic_cast<wxStaticText*>(child);
        if (!label)
        {
            ADD_FAILURE() << "no label beside " << field->GetName();
            return false;
        }
        const wxColour card = row->GetBackgroundColour();
        EXPECT_GE(ContrastRatio(colours.Text, card), 4.5);
        for (const wxColour& shown : {label->GetForegroundColour(), field->GetForegroundColour()})
        {
            if (shown != colours.Text)
            {
                EXPECT_LT(ContrastRatio(shown, card), 3.5) << field->GetName() << " looks enabled";
            }
        }
        const bool labelEnabled = label->GetForegroundColour() == colours.Text;
        const bool textEnabled = field->GetForegroundColour() == colours.Text;
        EXPECT_EQ(labelEnabled, textEnabled) << field->GetName();
        EXPECT_EQ(textEnabled, field->GetParent()->IsEnabled()) << field->GetName();
        return textEnabled;
    };
    auto states = [&]
    {
        const bool check = sync->GetCheckField()->GetParent()->IsEnabled();
        EXPECT_EQ(looksEnabled(sync->GetCheckField()), check);
        EXPECT_EQ(looksEnabled(sync->GetPublishField()), check);
        return std::vector<bool>{sync->GetAutomaticToggle()->IsEnabled(),
                                 sync->GetCheckOnOpenToggle()->IsEnabled(), check};
    };
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false})) << "no folder";
    COPSync::SetFolderChooserHook([this] { return m_dir.File("shared"); });
    sync->ChooseFolder();
    COPSync::SetFolderChooserHook(nullptr);
    EXPECT_EQ(sync->GetFolderField()->GetValue(), m_dir.File("shared"));
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false})) << "a folder, not automatic";
    sync->GetAutomaticToggle()->SetValue(true);
    sync->UpdateControlStates();
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true}));
    sync->Disconnect();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(sync->GetAutomaticToggle()->GetValue());

    COPBackup* backup = dialog->GetBackupPage();
    wxString start;
    COPBackup::SetFolderChooserHook(
        [&](const wxString& folder)
        {
            start = folder;
            return m_dir.File("chosen");
        });
    backup->ChooseFolder();
    COPBackup::SetFolderChooserHook(nullptr);
    EXPECT_EQ(start, m_dir.File("backup")) << "the default folder beside the database";
    EXPECT_TRUE(wxDirExists(start)) << "created so that the folder dialog can start there";
    EXPECT_EQ(backup->GetFolderField()->GetValue(), m_dir.File("chosen"));
    backup->GetPeriodField()->ChangeValue("31");
    EXPECT_FALSE(backup->ValidatePeriodicity());
    EXPECT_EQ(m_host.messages.back(), "Enter a number from 1 to 30");
    backup->GetEnableToggle()->SetValue(false);
    EXPECT_TRUE(backup->ValidatePeriodicity()) << "no period needed without automatic backups";
}
} // namespace

// At 100 % the page tree shows every page name whole, a child page's too.
TEST_F(OptionsDlgTest, ThePageTreeShowsEveryPageNameWhole)
{
    auto dialog = Open();
    dialog->Show();
    Pump();
    OptionsTree* tree = dialog->GetTree();
    const std::vector<wxTreeItemId> items = tree->GetShownItems();
    ASSERT_EQ(items.size(), 9u) << "every page shown";
    wxClientDC dc(tree);
    dc.SetFont(tree->GetFont());
    for (const wxTreeItemId& item : items)
    {
        wxRect label;
        ASSERT_TRUE(tree->GetBoundingRect(item, label, true));
        const wxString name = tree->GetItemText(item);
        // PaintItem's margins: 4 DIP before the text, 6 DIP before the edge.
        const int room = (tree->GetClientSize().x - 1) - tree->FromDIP(6) - (label.x + tree->FromDIP(4));
        EXPECT_LE(dc.GetTextExtent(name).x, room) << name;
        EXPECT_EQ(wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, room, wxELLIPSIZE_FLAGS_NONE), name);
    }
}
