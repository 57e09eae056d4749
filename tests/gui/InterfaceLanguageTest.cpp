// The interface language as a user changes it: German chosen on the General
// settings page, then the next start reads the catalogue that the build puts
// in "Languages" beside the program.
#include "MainFrameTestSupport.h"
#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "store/MyDataProvider.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/menu.h>

namespace
{
wxArrayString Strings(std::initializer_list<const char*> texts)
{
    wxArrayString strings;
    for (const char* text : texts)
        strings.push_back(wxString::FromUTF8(text));
    return strings;
}

class InterfaceLanguageTest : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // Beside the program, as the application object sets it at start-up.
        GetAppContext().programFolder = wxFileName(QM_PROGRAM).GetPath(wxPATH_GET_SEPARATOR);
        CLocalizationHelper::SetProgramFolder(GetAppContext().programFolder);
        GetAppContext().requestRestart = [this](bool)
        {
            ++m_restarts;
            return true;
        };
    }

    void TearDown() override
    {
        MainFrame::SetOptionsDialogHook(nullptr);
        MainFrameTest::TearDown();
        m_localization.reset();
        CLocalizationHelper::SetProgramFolder(wxString());
    }

    // What the application object does at start-up, the user's system being English.
    void StartLocalization()
    {
        m_localization.reset();
        m_localization = std::make_unique<CLocalizationHelper>("en_US");
    }

    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
    }

    wxArrayString MenuTitles() const
    {
        wxArrayString titles;
        const wxMenuBar* bar = m_frame->GetMenuBar();
        for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i)
            titles.push_back(bar->GetMenuLabel(i));
        return titles;
    }

    std::unique_ptr<CLocalizationHelper> m_localization;
    int m_restarts = 0;
};

TEST_F(InterfaceLanguageTest, GermanChosenInTheSettingsShowsAfterTheRestart)
{
    ASSERT_TRUE(wxFileExists(CLocalizationHelper::GetLanguagesFolder() + "de/messages.mo"))
        << "the build puts the German catalogue beside the program";

    StartLocalization();
    EXPECT_FALSE(m_localization->GetLocale()) << "English needs no catalogue";
    CreateFrame();
    ASSERT_TRUE(m_frame);
    EXPECT_EQ(MenuTitles(), Strings({"&File", "&Database", "&Edit", "&Notes", "&Insert", "&Tools", "&Help"}));

    wxArrayString offered;
    MainFrame::SetOptionsDialogHook(
        [&](COptionsDlg& dialog)
        {
            FluentComboBox* language = dialog.GetGeneralPage()->GetLanguageChoice();
            offered = language->GetStrings();
            const int german = language->FindString("German");
            if (german == wxNOT_FOUND)
                return wxID_CANCEL;
            language->SetSelection(german);
            return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
        });
    m_answer = wxOK;
    Run(wxID_PREFERENCES);
    Pump(100);
    EXPECT_EQ(offered, Strings({"English", "German"}));
    EXPECT_EQ(m_config->Read("/Options/Localization/LanguageStr", wxString()), "de");
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "Quillmark will restart to apply the selected theme or language.");
    EXPECT_EQ(m_restarts, 1);

    // The restart: the window goes, the next start loads German, and a note
    // with one child note is waiting.
    m_frame->ExitApplication(true);
    ASSERT_TRUE(WaitUntilGone());
    int parent = 0;
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        std::vector<int> order;
        ASSERT_TRUE(store.GetNoteTreeOrder(order));
        ASSERT_FALSE(order.empty());
        parent = order[0];
        ASSERT_TRUE(store.SetNoteName(parent, "Einkauf"));
        ASSERT_GT(store.AddNote(parent, -1, "Milch", "2 Liter", 1), 0);
    }
    m_config->Write("/Options/LastSelectedNote", parent);
    StartLocalization();
    EXPECT_TRUE(m_localization->GetLocale());
    CreateFrame();
    ASSERT_TRUE(m_frame);
    EXPECT_EQ(MenuTitles(),
              Strings({"&Datei", "&Datenbank", "&Bearbeiten", "&Notizen", "&Einfügen", "E&xtras", "&Hilfe"}));

    // The framework's stock items come from its own catalogue (scripts/setup installs it).
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(wxID_CUT)->GetItemLabelText(), "Ausschneiden");
    CMyQMTreeCtrl* tree = m_frame->GetNotesTree();
    ASSERT_EQ(tree->GetItemDataID(tree->GetSelection()), parent);
    m_questions.clear();
    m_answer = wxCANCEL;
    Run(MainFrame::ID_DELETE_NOTE);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, wxString::FromUTF8("„Einkauf“ mit 1 Unternotiz löschen?"));
}
} // namespace
