// The keyboard focus and keys as a keyboard user meets them, on a desktop with
// a window manager and real key input: Esc that closes a menu, the focus after
// a step that disables or hides the focused control, access keys beside a
// choice, GTK's Unicode entry in a text field.
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "gui/WindowManagerModal.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/controls/FluentToggle.h"
#include "ui/notepane/NotePane.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/wizards/ExportDatabaseWizard.h"
#include "ui/wizards/QuickStartWizard.h"

#include <functional>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

namespace
{
class KeyboardFocusTest : public MainFrameTest
{
protected:
    void ShowActiveFrame()
    {
        CreateFrame();
        ASSERT_TRUE(m_frame);
        m_frame->Move(50, 50);
        m_frame->ShowMainWindow();
        ASSERT_TRUE(Eventually([this] { return XTestInput::IsDesktopActive(m_frame); }))
            << "the window manager did not activate the window";
    }

    static bool FocusOn(wxWindow* window)
    {
        window->SetFocus();
        return Eventually([window] { return wxWindow::FindFocus() == window; });
    }
};

// Esc closes an open menu of the menu bar and nothing else, opened from the
// keyboard (F10) or with the mouse.
TEST_F(KeyboardFocusTest, EscThatClosesAMenuLeavesTheWindowOnScreen)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ShowActiveFrame();
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    editor->ClearAll();
    int open = 0;
    int closed = 0;
    m_frame->Bind(wxEVT_MENU_OPEN,
                  [&open](wxMenuEvent& event)
                  {
                      ++open;
                      event.Skip();
                  });
    m_frame->Bind(wxEVT_MENU_CLOSE,
                  [&closed](wxMenuEvent& event)
                  {
                      ++closed;
                      event.Skip();
                  });
    const struct
    {
        const char* how;
        std::function<void()> openMenu;
    } ways[] = {
        {"F10", [] { XTestInput::Chord({}, XK_F10); }},
        {"a click",
         [this]
         {
             // Where the menu bar is now: the window manager may have moved the window since it showed.
             const wxPoint title =
                 m_frame->GetMenuBar()->GetScreenPosition() + m_frame->FromDIP(wxPoint(12, 8));
             XTestInput::MovePointer(title.x, title.y);
             XTestInput::Button(1, true);
             XTestInput::Button(1, false);
         }},
    };
    std::string typed;
    for (const auto& way : ways)
    {
        ASSERT_TRUE(FocusOn(editor)) << way.how;
        open = closed = 0;
        way.openMenu();
        ASSERT_TRUE(Eventually([&open] { return open > 0; })) << "no menu opened with " << way.how;
        XTestInput::Chord({}, XK_Escape);
        ASSERT_TRUE(Eventually([&closed] { return closed > 0; })) << "Esc left the menu open: " << way.how;
        // A letter typed after it arrives after the Esc was handled.
        typed += "z";
        XTestInput::Type("z");
        EXPECT_TRUE(Eventually([&] { return editor->GetText() == typed; })) << way.how;
        EXPECT_TRUE(XTestInput::IsOnScreen(m_frame)) << "Esc on the menu opened with " << way.how;
        EXPECT_FALSE(m_frame->IsIconized()) << way.how;
    }
    // Without a menu Esc is the window's own key again.
    ASSERT_TRUE(FocusOn(editor));
    XTestInput::Chord({}, XK_Escape);
    EXPECT_TRUE(Eventually([this] { return !XTestInput::IsOnScreen(m_frame); })) << "Esc did not minimise";
}

// GTK's Unicode entry (Ctrl+Shift+U, hex digits, space) works in the search
// box; the note is left alone.
TEST_F(KeyboardFocusTest, CtrlShiftUInTheSearchBoxEntersACharacter)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ShowActiveFrame();
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    TypeIntoNote("keep me");
    Door().GetPaneManager().GetPane("SearchPanel").Show();
    Door().GetPaneManager().Update();
    wxTextCtrl* box = Door().GetSearchField()->GetTextCtrl();
    ASSERT_TRUE(FocusOn(box));
    box->ChangeValue("caf");
    box->SetInsertionPointEnd();
    XTestInput::Chord({XK_Control_L, XK_Shift_L}, XK_u);
    XTestInput::Type("e9");
    XTestInput::Chord({}, XK_space);
    EXPECT_TRUE(Eventually([box] { return box->GetValue() == wxString::FromUTF8("caf\xc3\xa9"); }))
        << box->GetValue().utf8_string();
    EXPECT_EQ(editor->GetText(), "keep me");
}

// After an export the focused Export button was disabled for a moment: the
// focus comes back and Esc closes the wizard.
TEST_F(KeyboardFocusTest, EscClosesTheExportWizardAfterAnExportFromTheKeyboard)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    ExportDatabaseWizard wizard;
    ASSERT_TRUE(wizard.Create(m_frame, wxID_ANY));
    wizard.GetFolderEditor()->ChangeValue(m_dir.Path());
    wizard.GetNameEditor()->ChangeValue("exported");
    auto* start = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ExportStart", &wizard));
    ASSERT_TRUE(start);
    bool focused = false;
    bool exported = false;
    const int code =
        RunModalOnDesktop(wizard,
                          [&]
                          {
                              focused = FocusOn(start);
                              XTestInput::Chord({}, XK_Return);
                              exported = Eventually([&] { return wizard.HasExported() && !wizard.IsBusy(); });
                              XTestInput::Chord({}, XK_Escape);
                          });
    EXPECT_TRUE(focused);
    EXPECT_TRUE(exported) << "Enter on Export did not export";
    EXPECT_EQ(code, wxID_OK) << "Esc did not close the wizard after the export";
}

class QuickStartKeysTest : public KeyboardFocusTest
{
protected:
    void SetUp() override
    {
        KeyboardFocusTest::SetUp();
        GetAppContext().requestRestart = [](bool) { return false; };
    }
};

// Enter on the first step's choice presses Next; the page it left had the
// focus, and Esc still skips the wizard.
TEST_F(QuickStartKeysTest, EscSkipsTheQuickStartAfterNextWasPressedWithEnter)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    QuickStartWizard::Environment environment = QuickStartWizard::Environment::Current();
    environment.appearance = 0;
    QuickStartWizard wizard(m_frame, environment);
    auto* language = dynamic_cast<FluentComboBox*>(wxWindow::FindWindowByName("QuickStartLanguage", &wizard));
    ASSERT_TRUE(language);
    bool nextStep = false;
    const int code = RunModalOnDesktop(wizard,
                                       [&]
                                       {
                                           if (!FocusOn(language))
                                               return;
                                           XTestInput::Chord({}, XK_Return);
                                           nextStep = Eventually([&] { return wizard.GetStep() == 1; });
                                           XTestInput::Chord({}, XK_Escape);
                                       });
    EXPECT_TRUE(nextStep) << "Enter did not press Next";
    EXPECT_EQ(code, wxID_CANCEL) << "Esc did nothing on the second step";
}

// The access key of a switch works while the choice has the focus.
TEST_F(QuickStartKeysTest, TheAccessKeyOfASwitchWorksWhileTheChoiceHasTheFocus)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    QuickStartWizard::Environment environment = QuickStartWizard::Environment::Current();
    environment.appearance = 0;
    QuickStartWizard wizard(m_frame, environment);
    auto* language = dynamic_cast<FluentComboBox*>(wxWindow::FindWindowByName("QuickStartLanguage", &wizard));
    auto* tray = dynamic_cast<FluentToggle*>(wxWindow::FindWindowByName("QuickStartShowTrayIcon", &wizard));
    ASSERT_TRUE(language && tray);
    const bool before = tray->GetValue();
    const int selection = language->GetSelection();
    bool focused = false;
    bool toggled = false;
    RunModalOnDesktop(wizard,
                      [&]
                      {
                          focused = FocusOn(language);
                          XTestInput::Chord({XK_Alt_L}, XK_d); // "&Display icon in the system tray"
                          toggled = Eventually([&] { return tray->GetValue() != before; });
                          wizard.EndModal(wxID_CANCEL);
                      });
    EXPECT_TRUE(focused);
    EXPECT_TRUE(toggled) << "Alt+D did not reach the switch";
    EXPECT_EQ(language->GetSelection(), selection) << "the choice took the key";
}

// In Options > General the switches' access keys work while the focus is in
// "Interface language".
TEST_F(KeyboardFocusTest, AccessKeysOfTheGeneralSwitchesWorkFromTheLanguageChoice)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    const struct
    {
        KeySym key;
        int toggle;
        const char* label;
    } keys[] = {{XK_d, 0, "&Display icon in the system tray"},
                {XK_m, 1, "&Minimize to the system tray at startup"}};
    std::vector<std::string> faults;
    bool opened = false;
    MainFrameTestDoor::SetOptionsDialogHook(
        [&](COptionsDlg& dialog)
        {
            opened = dialog.SelectPage("General");
            COPGeneral* general = dialog.GetGeneralPage();
            FluentComboBox* language = general->GetLanguageChoice();
            return RunModalOnDesktop(
                dialog,
                [&]
                {
                    for (const auto& k : keys)
                    {
                        FluentToggle* toggle = general->GetToggle(k.toggle);
                        EXPECT_EQ(toggle->GetLabel(), k.label);
                        const bool before = toggle->GetValue();
                        const int selection = language->GetSelection();
                        if (!FocusOn(language))
                        {
                            faults.push_back(std::string(k.label) + ": the choice took no focus");
                            continue;
                        }
                        XTestInput::Chord({XK_Alt_L}, k.key);
                        if (!Eventually([&] { return toggle->GetValue() != before; }))
                            faults.push_back(std::string(k.label) + ": the switch stayed");
                        if (language->GetSelection() != selection)
                            faults.push_back(std::string(k.label) + ": the choice took the key");
                    }
                    dialog.EndModal(wxID_CANCEL);
                });
        });
    wxCommandEvent options(wxEVT_MENU, wxID_PREFERENCES);
    m_frame->ProcessWindowEvent(options);
    MainFrameTestDoor::SetOptionsDialogHook(nullptr);
    EXPECT_TRUE(opened) << "no Options dialog at its General page";
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}
} // namespace
