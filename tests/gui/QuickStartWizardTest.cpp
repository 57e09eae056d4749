// The Quick Start wizard step by step, its restart for a new theme or
// language, and when the start-up dialogs are shown.
#include "WizardsTestSupport.h"

#include "app/AppStartup.h"
#include "app/LocalizationHelper.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentToggle.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/hotkey/CMyHotKeyControlWrapper.h"
#include "ui/settings/OPHotKeys.h"
#include "ui/wizards/QuickStartWizard.h"
#include "ui/wizards/WhatsNewDlg.h"

#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stattext.h>

namespace
{
// Filled by the hook that SetUp installs. The two option fields are a snapshot taken inside the
// call, so a test can tell whether the wizard wrote its options before it asked for the restart,
// and not merely by the end.
struct RestartRequest
{
    int calls = 0;
    bool resume = false;
    // What the configuration held when the restart was asked for.
    long theme = -1;
    bool minimizeOnClose = true;
};
} // namespace

class QuickStartTest : public WizardsTest
{
protected:
    // Asks the live pane layout and not the configuration, so a preview of the tree side can be
    // told apart from a stored one.
    bool TreeOnRight() const
    {
        return Door().GetPaneManager().GetPane("NotesTree").dock_direction == wxAUI_DOCK_RIGHT;
    }

    // The base set-up has to come first, since it provides what the next lines use.
    // MinimizeOnClose starts as true, so a test that switches it off can prove the write.
    void SetUp() override
    {
        WizardsTest::SetUp();
        m_config->Write("/Options/MinimizeOnClose", true);
        // The hook reads m_acceptRestart when it is called, not when it is installed, so a test
        // may still change the answer after SetUp.
        GetAppContext().requestRestart = [this](bool resume)
        {
            ++m_restart.calls;
            m_restart.resume = resume;
            // -1 marks a missing key, which keeps it apart from theme 0, a real value in the tests
            // below.
            m_restart.theme = wxConfigBase::Get()->ReadLong("/Options/Theme", -1);
            m_restart.minimizeOnClose = wxConfigBase::Get()->ReadBool("/Options/MinimizeOnClose", true);
            return m_acceptRestart;
        };
    }

    // The process as it runs: the system appearance and the saved language.
    QuickStartWizard::Environment InEffect(int appearance = 0)
    {
        // Starts from the real environment and pins the two values that decide about a restart, so
        // the outcome does not hang on the appearance of the machine that runs the test.
        QuickStartWizard::Environment environment = QuickStartWizard::Environment::Current();
        environment.appearance = appearance;
        environment.language = CLocalizationHelper::GetSavedLanguage();
        return environment;
    }

    static void Next(QuickStartWizard& wizard) { Click(wizard.GetNextButton()); }
    // Sets the row first and then fires the event by hand, so that a handler which reads the combo
    // box already finds the new choice.
    static void Choose(wxDialog& dialog, const wxString& name, int index)
    {
        FluentComboBox* combo = Find<FluentComboBox>(dialog, name);
        combo->SetSelection(index);
        Fire(combo, wxEVT_COMBOBOX, index);
    }
    // Same order as in Choose: the value is in place before the event, because the handlers may
    // read the control and not the event.
    static void Toggle(wxDialog& dialog, const wxString& name, bool on)
    {
        FluentToggle* toggle = Find<FluentToggle>(dialog, name);
        toggle->SetValue(on);
        Fire(toggle, wxEVT_CHECKBOX, on);
    }

    RestartRequest m_restart;
    bool m_acceptRestart = true;
};

// Walks one wizard through its four steps. Steps 1 and 2 write their options on Next, while the
// choices of step 3 wait for Done, which is why the configuration is looked at between the steps
// and again at the end.
TEST_F(QuickStartTest, EveryStepWithNextBackAndDoneLandsInTheConfiguration)
{
    CreateFrame();
    QuickStartWizard wizard(m_frame, InEffect());
    EXPECT_EQ(wizard.GetName(), "QuickStartWizard");
    EXPECT_EQ(wizard.GetStepLabel()->GetLabel(), "Step 1 of 4");
    EXPECT_FALSE(wizard.GetBackButton()->IsEnabled());

    // Step 1: the start-up options are applied by Next.
    Toggle(wizard, "QuickStartMinimizeOnClose", false);
    // The toggle read here belongs to step 2, although step 1 is still showing: its controls exist
    // from the start and follow the other toggle at once.
    EXPECT_FALSE(Find<FluentToggle>(wizard, "QuickStartShortcutsMinimizeOnClose")->GetValue())
        << "the two close-box toggles do not mirror each other";
    Toggle(wizard, "QuickStartShowTrayIcon", false);
    Next(wizard);
    ASSERT_EQ(wizard.GetStep(), 1);
    // The fallback is the opposite of the expected value, so a missing key fails the check just as
    // a wrong one does. The other reads in this test follow the same pattern.
    EXPECT_FALSE(m_config->ReadBool("/Options/MinimizeOnClose", true));
    EXPECT_FALSE(wizard.GetTrayLabel()->IsShown()) << "the tray sentence stays without a tray icon";
    // Neither theme nor language was touched, so leaving step 1 must not ask for a restart.
    EXPECT_EQ(m_restart.calls, 0);

    // Back and forth changes nothing; step 2 stores a new hot key.
    Click(wizard.GetBackButton());
    EXPECT_EQ(wizard.GetStep(), 0);
    Next(wizard);
    // Both modifiers are set below, so the key to be stored is Ctrl+Alt+Q. It is compared with the
    // loaded hot key once the wizard has ended.
    HotKey ctrlQ;
    ctrlQ.key = 'Q';
    ctrlQ.modifiers = HotKey::ModControl | HotKey::ModAlt;
    // The hot key is the settings dialog's Hotkey page, with its entry dialog.
    ASSERT_TRUE(wizard.GetHotKeyPage());
    EXPECT_EQ(wizard.GetHotKeyPage()->GetId(), 10005);
    EXPECT_TRUE(wizard.FindWindow("MainHotkey"));
    EXPECT_FALSE(wizard.FindWindow("HotkeyWin")) << "no switch of its own";
    wizard.GetHotKeyPage()->SetEditedHotKey(ctrlQ);
    // Step 1 stored false for this option. Turning it on again here proves that step 2 writes the
    // same key on its own Next.
    Toggle(wizard, "QuickStartShortcutsMinimizeOnClose", true);
    Next(wizard);
    ASSERT_EQ(wizard.GetStep(), 2);
    EXPECT_TRUE(m_config->ReadBool("/Options/MinimizeOnClose", false));

    // Step 3 previews the tree side; step 4 checks its numbers.
    Choose(wizard, "QuickStartTreeSide", 1);
    EXPECT_TRUE(TreeOnRight()) << "the tree did not move at once";
    Choose(wizard, "TreeSelectionStyle", 1);
    Choose(wizard, "QuickStartExternalImages", 0);
    Next(wizard);
    ASSERT_EQ(wizard.GetStep(), 3);
    EXPECT_EQ(wizard.GetStepLabel()->GetLabel(), "Step 4 of 4");
    EXPECT_EQ(wizard.GetNextButton()->GetLabel(), "Done");
    // 0 and 21 lie just outside the range of 1 to 20; the other two are no numbers at all. Each
    // must bring exactly one message and leave the wizard on the last step.
    for (const char* bad : {"0", "21", "", "ab"})
    {
        m_questions.clear();
        // ChangeValue sends no text event, unlike SetValue, so the message counted below comes
        // from pressing Next and not from the typing.
        wizard.GetSaveIntervalEditor()->ChangeValue(bad);
        Next(wizard);
        ASSERT_EQ(m_questions.size(), 1u) << bad;
        EXPECT_EQ(m_questions[0].message, "Enter a save interval from 1 to 20 minutes.");
        EXPECT_EQ(wizard.GetStep(), 3);
    }
    // 20 is the upper end of the range and must still be accepted.
    wizard.GetSaveIntervalEditor()->ChangeValue("20");
    wizard.GetBackupPeriodEditor()->ChangeValue("3");
    // The tree has stood on the right since the preview in step 3, yet the key must be missing:
    // the preview moves the pane without storing anything.
    EXPECT_FALSE(m_config->HasEntry("/Options/NotesTreeOnRight")) << "step 3 was written before Done";

    // The last page is finished from inside ShowAndApply, because the step 3 options are to be
    // written as part of that run.
    DriveWizards({[&](wxDialog&)
                  {
                      Next(wizard);
                      return wizard.GetReturnCode();
                  }});
    // The result is false after Done here and also after Skip in a later test, so it does not tell
    // the two apart; the return code does.
    EXPECT_FALSE(wizard.ShowAndApply());
    EXPECT_EQ(wizard.GetReturnCode(), wxID_OK);
    EXPECT_EQ(HotKey::Load(), ctrlQ);
    EXPECT_EQ(m_frame->GetSaveIntervalMinutes(), 20);
    EXPECT_EQ(m_config->ReadLong("/Options/SaveDBInterval", 0), 20);
    EXPECT_EQ(m_config->ReadLong("/Options/Backup/Periodicity", 0), 3);
    EXPECT_TRUE(m_config->ReadBool("/Options/NotesTreeOnRight", false));
    EXPECT_EQ(m_config->ReadLong("/Options/TreeSelectionStyle", 0), 1);
    EXPECT_EQ(m_config->ReadLong("/Options/MarkdownExternalImages", 1), 0);
    EXPECT_TRUE(TreeOnRight());
}

TEST_F(QuickStartTest, EveryChoiceIsWideEnoughForItsEntries)
{
    CreateFrame();
    QuickStartWizard wizard(m_frame, InEffect());
    for (const char* name : {"QuickStartLanguage", "QuickStartTheme", "QuickStartTreeSide",
                             "TreeSelectionStyle", "QuickStartExternalImages"})
    {
        SCOPED_TRACE(name);
        auto* combo = Find<FluentComboBox>(wizard, name);
        ASSERT_TRUE(combo);
        // The text area beside the chevron: the width less 10 + 36 DIP.
        const int room = combo->GetMinSize().x - combo->FromDIP(46);
        // Measures each entry and not just the selected one, since a longer one may be picked
        // later. At 100 % scaling a combo box with a minimum width of 200 leaves 200 - 46 = 154
        // pixels for the text.
        for (unsigned int i = 0; i < combo->GetCount(); ++i)
            EXPECT_LE(combo->GetTextExtent(combo->GetString(i)).x, room) << combo->GetString(i);
    }
}

TEST_F(QuickStartTest, SkipKeepsWhatEarlierStepsAppliedAndUndoesTheTreePreview)
{
    CreateFrame();
    QuickStartWizard wizard(m_frame, InEffect());
    // The two calls of Next lead from step 0 to step 2, where the tree side is previewed.
    // Returning wxID_CANCEL then ends the run as Skip does.
    DriveWizards({[&](wxDialog& dialog)
                  {
                      Toggle(dialog, "QuickStartMinimizeOnClose", false);
                      Next(wizard);
                      Next(wizard);
                      Choose(dialog, "QuickStartTreeSide", 1);
                      Choose(dialog, "TreeSelectionStyle", 1);
                      EXPECT_TRUE(TreeOnRight());
                      return static_cast<int>(wxID_CANCEL);
                  }});
    EXPECT_FALSE(wizard.ShowAndApply());
    // Skip has two duties that pull apart: the pane goes back to the left because its move was a
    // preview, while the option that step 1 wrote on Next stays written.
    EXPECT_FALSE(TreeOnRight()) << "Skip left the previewed tree side";
    EXPECT_FALSE(m_config->HasEntry("/Options/NotesTreeOnRight"));
    EXPECT_FALSE(m_config->HasEntry("/Options/TreeSelectionStyle"));
    EXPECT_FALSE(m_config->ReadBool("/Options/MinimizeOnClose", true)) << "step 1 was undone";
}

TEST_F(QuickStartTest, ANewThemeRestartsWithTheOptionsWrittenAndResumesOnTheFirstStep)
{
    // A known start value makes row 2 a real change; with the same theme stored already there
    // would be nothing to restart for.
    m_config->Write("/Options/Theme", 0);
    CreateFrame();
    DriveWizards({[&](wxDialog& dialog)
                  {
                      auto& wizard = dynamic_cast<QuickStartWizard&>(dialog);
                      Toggle(dialog, "QuickStartMinimizeOnClose", false);
                      Choose(dialog, "QuickStartTheme", 2);
                      Next(wizard);
                      // Next does not move on when a restart is needed. The step stays at 0 and
                      // the run ends, so the restarted program can begin on the same page.
                      EXPECT_EQ(wizard.GetStep(), 0);
                      return wizard.GetReturnCode();
                  }});
    Door().ShowQuickStart();
    ASSERT_EQ(m_restart.calls, 1);
    EXPECT_TRUE(m_restart.resume) << "the restart does not resume the Quick Start";
    // This is the value the hook read during the call, so the new theme was in the configuration
    // before the restart was requested.
    EXPECT_EQ(m_restart.theme, 2);
    EXPECT_FALSE(m_restart.minimizeOnClose) << "the start-up options came after the restart request";
    // An accepted restart ends the matter after one run. The test with a refused restart expects
    // two.
    EXPECT_EQ(m_runCount, 1u);

    // The restarted program: dark is in effect, so Next moves on.
    m_restart = RestartRequest();
    // Stored and running version are equal and it is not the first run, so the resume flag alone
    // can bring up the Quick Start.
    const MainFrame::StartupDialogs resumed =
        MainFrameTestDoor::PlanStartupDialogs(false, true, "4.83", "4.83");
    EXPECT_TRUE(resumed.quickStart);
    // Row 2 is selected because the first run stored that theme. The appearance passed here
    // matches it, so Next finds no difference and needs no restart.
    QuickStartWizard wizard(m_frame, InEffect(2));
    EXPECT_EQ(wizard.GetStep(), 0);
    EXPECT_EQ(Find<FluentComboBox>(wizard, "QuickStartTheme")->GetSelection(), 2);
    Next(wizard);
    EXPECT_EQ(wizard.GetStep(), 1);
    EXPECT_EQ(m_restart.calls, 0);
}

TEST_F(QuickStartTest, ALanguageChangeWhoseRestartIsRefusedRestoresTheKeysAndShowsTheWizardAgain)
{
    const wxString folder = m_dir.Path() + "/program/";
    // A catalogue of one byte is enough to get a language listed, so real translations are not
    // needed here.
    for (const char* code : {"de", "en"})
    {
        ASSERT_TRUE(wxFileName::Mkdir(folder + "Languages/" + code, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        // The temporary wxFFile closes at the end of the statement, so the file is complete on
        // disk before the languages are looked up.
        wxFFile(folder + "Languages/" + code + "/messages.mo", "wb").Write("x", 1);
    }
    CLocalizationHelper::SetProgramFolder(folder);
    m_config->Write("/Options/Theme", 0);
    // Makes the hook answer no, which forces the wizard to take back what it wrote for the
    // restart.
    m_acceptRestart = false;
    CreateFrame();
    int firstStepShown = 0;
    DriveWizards({[&](wxDialog& dialog)
                  {
                      auto& wizard = dynamic_cast<QuickStartWizard&>(dialog);
                      wxArrayString names;
                      wxArrayInt ids;
                      CLocalizationHelper::GetAvailableLanguages(names, ids);
                      // The position in the id list is used as the row of the combo box, so the
                      // combo box must keep the order that GetAvailableLanguages returns.
                      const int german = ids.Index(wxLANGUAGE_GERMAN);
                      EXPECT_NE(german, wxNOT_FOUND);
                      Choose(dialog, "QuickStartLanguage", german);
                      Next(wizard);
                      return wizard.GetReturnCode();
                  },
                  [&](wxDialog& dialog)
                  {
                      // Adds 1 if the second run opens on step 0. The count also stays 0 if this
                      // handler is never reached, so one check covers both.
                      firstStepShown += dynamic_cast<QuickStartWizard&>(dialog).GetStep() == 0;
                      return static_cast<int>(wxID_CANCEL);
                  }});
    Door().ShowQuickStart();
    // The program folder is static state that outlives this test, so it is reset as soon as the
    // wizard runs are over.
    CLocalizationHelper::SetProgramFolder(wxString());
    EXPECT_EQ(m_restart.calls, 1);
    EXPECT_EQ(m_runCount, 2u) << "a refused restart must show the wizard again";
    EXPECT_EQ(firstStepShown, 1);
    // Taking back a change means deleting a key that did not exist before, not writing a default
    // into it. The theme key did exist, so it returns to its old value 0.
    EXPECT_FALSE(m_config->HasEntry("/Options/Localization/LanguageStr")) << "a missing key came back";
    EXPECT_FALSE(m_config->HasEntry("/Options/CustomTheme"));
    EXPECT_EQ(m_config->ReadLong("/Options/Theme", -1), 0);
    EXPECT_FALSE(Door().IsModalDialogOpen());
}

TEST_F(QuickStartTest, TheStartUpPlanShowsWhatsNewOnlyForANewerVersionAndNeverOnTheFirstRun)
{
    struct Case
    {
        bool firstRun;
        bool resume;
        const char* stored;
        bool quickStart;
        bool whatsNew;
    };
    // The stored 4.9 counts as newer than the running 4.83, as it does for decimals (4.90 against
    // 4.83), so nothing is shown. Comparing part by part would put 9 below 83 and give the
    // opposite. An empty version counts as older, and the last row shows that both dialogs can be
    // due at once.
    const Case cases[] = {
        {true, false, "", true, false},      {true, false, "4.83", true, false},
        {false, true, "4.83", true, false},  {false, false, "4.83", false, false},
        {false, false, "4.9", false, false}, {false, false, "4.82", false, true},
        {false, false, "", false, true},     {false, true, "3.0", true, true},
    };
    for (const Case& c : cases)
    {
        // No frame is created in this test: the plan is worked out from the four arguments without
        // showing a dialog.
        const MainFrame::StartupDialogs plan =
            MainFrameTestDoor::PlanStartupDialogs(c.firstRun, c.resume, c.stored, "4.83");
        EXPECT_EQ(plan.quickStart, c.quickStart) << c.firstRun << c.resume << c.stored;
        EXPECT_EQ(plan.whatsNew, c.whatsNew) << c.firstRun << c.resume << c.stored;
    }
}

TEST_F(QuickStartTest, WhatsNewRecordsTheRunningVersionAndWritesTheImagesChoiceOnlyOnOk)
{
    m_config->Write("/updates/WhatsNewVersion", "4.1");
    CreateFrame();
    struct Case
    {
        int choice; // -1: unchanged
        bool ok;
        long stored; // /Options/MarkdownExternalImages afterwards, -1 missing
    };
    // The order matters because the cases share one configuration. The first two expect the key to
    // be missing, so the case that writes it has to come last.
    const Case cases[] = {{-1, true, -1}, {2, false, -1}, {0, true, 0}};
    for (const Case& c : cases)
    {
        DriveWizards({[&](wxDialog& dialog)
                      {
                          auto& whatsNew = dynamic_cast<WhatsNewDlg&>(dialog);
                          EXPECT_EQ(whatsNew.GetName(), "WhatsNewDialog");
                          // The hot key through the Hotkey page, no field of its own.
                          EXPECT_TRUE(whatsNew.GetHotKeyPage() && dialog.FindWindow("MainHotkey"));
                          EXPECT_FALSE(dialog.FindWindow("HotkeyWin"));
                          if (c.choice >= 0)
                              Choose(dialog, "WhatsNewExternalImages", c.choice);
                          if (!c.ok)
                              return static_cast<int>(wxID_CANCEL);
                          Click(Find<wxButton>(dialog, "WhatsNewContinue"));
                          return whatsNew.GetReturnCode();
                      }});
        // The first case already records the running version, yet the later ones still expect a
        // dialog: this call shows it without asking whether it is due.
        Door().ShowWhatsNew();
        EXPECT_EQ(m_runCount, 1u);
        EXPECT_EQ(m_config->ReadLong("/Options/MarkdownExternalImages", -1), c.stored);
        // Holds for the cancelled case too. The version is recorded once the dialog was shown,
        // whatever the user answered.
        EXPECT_EQ(m_config->Read("/updates/WhatsNewVersion"), kQuillmarkVersion);
    }

    // Once recorded, the start-up run shows nothing.
    DriveWizards({});
    // The running version is recorded and both flags are false, so the plan is empty and the run
    // count stays at 0.
    m_frame->RunStartupDialogs(false, false);
    EXPECT_EQ(m_runCount, 0u);
    // Puts an older version back, so the single run counted below shows that the first-run flag
    // keeps What's New away even then.
    m_config->Write("/updates/WhatsNewVersion", "4.82");
    m_frame->RunStartupDialogs(true, false);
    EXPECT_EQ(m_runCount, 1u) << "the first run shows the Quick Start only";
}

TEST_F(QuickStartTest, AnExitWhileTheWizardRunsEndsItFirstAndThenTheWindow)
{
    CreateFrame();
    bool aliveDuringWizard = false;
    DriveWizards({[&](wxDialog&)
                  {
                      // Asks for the exit while the wizard is still running. The call succeeds at
                      // once, but the window itself has to wait, since the wizard uses it as its
                      // parent.
                      EXPECT_TRUE(m_frame->ExitApplication(true));
                      Pump(100); // idle turns: the window must not be deleted under the wizard
                      aliveDuringWizard = static_cast<bool>(m_frame);
                      // Neither the Done code wxID_OK nor the Skip code wxID_CANCEL. Even with
                      // this result, a window that is already ending must not request a restart.
                      return static_cast<int>(wxID_APPLY);
                  }});
    Door().ShowQuickStart();
    EXPECT_TRUE(aliveDuringWizard);
    EXPECT_EQ(m_restart.calls, 0) << "an ending window must not ask for a restart";
    EXPECT_TRUE(WaitUntilGone()) << "the window was not destroyed after the wizard";
}

TEST_F(QuickStartTest, WhileThePasswordDialogWaitsTheStartUpDialogsRunAfterTheDatabaseOpens)
{
    {
        // The provider goes out of scope at the end of the block, before the frame opens the same
        // file.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        // Gives the database a password, which is what makes the frame come up with the password
        // dialog.
        ASSERT_TRUE(store.ReKey("s3cret"));
    }
    m_config->Write("/updates/WhatsNewVersion", "4.0");
    CreateFrame();
    PasswordDlg* password = Door().GetPasswordDialog();
    ASSERT_TRUE(password);
    std::vector<wxString> shown;
    auto record = [&](wxDialog& dialog)
    {
        shown.push_back(dialog.GetName());
        return static_cast<int>(wxID_CANCEL);
    };
    // The same handler is queued twice, once for each dialog that is due; the names it collects
    // also show their order.
    DriveWizards({record, record});
    // The call returns with nothing shown. Its flags must be kept until the database is open,
    // because the Quick Start appears later only through the resume flag passed here.
    m_frame->RunStartupDialogs(false, true);
    EXPECT_TRUE(shown.empty()) << "a wizard ran over the password dialog";
    EXPECT_TRUE(password->IsShown()) << "the password dialog was not brought forward";

    password->GetPasswordField()->ChangeValue("s3cret");
    password->SubmitPassword();
    // Gives the event loop time to finish with the password dialog and to run the dialogs that
    // were put off.
    Pump(100);
    ASSERT_FALSE(Door().GetPasswordDialog());
    EXPECT_EQ(shown, (std::vector<wxString>{"QuickStartWizard", "WhatsNewDialog"}));
    EXPECT_EQ(m_config->Read("/updates/WhatsNewVersion"), kQuillmarkVersion);
}
