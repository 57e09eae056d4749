// The interface language as a user changes it: German chosen on the General
// settings page, then the next start reads the catalogue that the build puts
// in "Languages" beside the program.
#include "MainFrameTestSupport.h"
#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "store/MyDataProvider.h"
#include "text/ExTimeMacros.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/notepane/NotePane.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <clocale>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/button.h>
#include <wx/dialog.h>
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
        MainFrameTestDoor::SetOptionsDialogHook(nullptr);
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

// The text GTK shows on a button: its label widget's.
void CollectLabels(GtkWidget* widget, wxString& text)
{
    if (GTK_IS_LABEL(widget))
        text += wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(widget)));
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { CollectLabels(child, *static_cast<wxString*>(data)); },
            &text);
}

wxString ShownText(wxWindow* window)
{
    wxString text;
    CollectLabels(window->GetHandle(), text);
    return text;
}

// The access key of a menu text: the character after its first single "&".
wxString AccessKey(const wxString& label)
{
    const wxString text = label.BeforeFirst('\t');
    for (size_t i = 0; i + 1 < text.length(); ++i)
    {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&')
        {
            ++i;
            continue;
        }
        return wxString(text[i + 1]).Lower();
    }
    return wxString();
}

// One menu's items: label, access key, and whether the program itself puts the
// "&" before the title's translation (the key is then its first letter).
struct MenuEntry
{
    wxString label;
    wxString key;
    bool fixed = false;
};
using MenuKeys = std::map<wxString, std::vector<MenuEntry>>; // by the menu's path

bool IsFixedKey(const wxString& label)
{
    for (const char* title : {"Back up", "Synchronize", "Database", "Search all notes"})
        if (label.BeforeFirst('\t') == "&" + wxGetTranslation(title))
            return true;
    return false;
}

void CollectMenuKeys(const wxMenu* menu, const wxString& path, MenuKeys& keys)
{
    std::vector<MenuEntry>& entries = keys[path];
    int position = 0;
    for (const wxMenuItem* item : menu->GetMenuItems())
    {
        ++position;
        if (item->IsSeparator())
            continue;
        const wxString label = item->GetItemLabel();
        entries.push_back({label, AccessKey(label), IsFixedKey(label)});
        if (const wxMenu* sub = item->GetSubMenu())
            CollectMenuKeys(sub, path + " > " + wxString::Format("%d", position), keys);
    }
}

MenuKeys CollectMenuBarKeys(const wxMenuBar* bar)
{
    MenuKeys keys;
    std::vector<MenuEntry>& titles = keys["bar"];
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    {
        const wxString label = bar->GetMenuLabel(i);
        titles.push_back({label, AccessKey(label), IsFixedKey(label)});
        // The Insert menu holds the user's own snippets.
        if (label != wxGetTranslation("&Insert"))
            CollectMenuKeys(bar->GetMenu(i), wxString::Format("%zu", i + 1), keys);
    }
    return keys;
}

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
    MainFrameTestDoor::SetOptionsDialogHook(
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
              Strings({"D&atei", "&Datenbank", "&Bearbeiten", "&Notizen", "&Einfügen", "E&xtras", "&Hilfe"}));

    // The framework's stock items come from its own catalogue (scripts/setup installs it).
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(wxID_CUT)->GetItemLabelText(), "Ausschneiden");
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    ASSERT_EQ(tree->GetItemDataID(tree->GetSelection()), parent);
    m_questions.clear();
    m_answer = wxCANCEL;
    Run(MainFrame::ID_DELETE_NOTE);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, wxString::FromUTF8("„Einkauf“ mit 1 Unternotiz löschen?"));

    // And back: the built-in English has no folder, and choosing it is stored
    // all the same; the next start is English.
    MainFrameTestDoor::SetOptionsDialogHook(
        [&](COptionsDlg& dialog)
        {
            FluentComboBox* language = dialog.GetGeneralPage()->GetLanguageChoice();
            const int english = language->FindString("English");
            if (english == wxNOT_FOUND)
                return wxID_CANCEL;
            language->SetSelection(english);
            return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
        });
    m_questions.clear();
    m_answer = wxOK;
    m_restarts = 0;
    Run(wxID_PREFERENCES);
    Pump(100);
    EXPECT_EQ(CLocalizationHelper::GetSavedLanguage(), wxLANGUAGE_ENGLISH);
    EXPECT_EQ(m_restarts, 1) << "a restart is asked";
    m_frame->ExitApplication(true);
    ASSERT_TRUE(WaitUntilGone());
    StartLocalization();
    CreateFrame();
    ASSERT_TRUE(m_frame);
    EXPECT_EQ(MenuTitles(), Strings({"&File", "&Database", "&Edit", "&Notes", "&Insert", "&Tools", "&Help"}));
}
} // namespace

// In every menu of the window and in every catalogue, no two items share an
// access key, but where the English texts themselves give two items one key,
// or where both keys are fixed before a title's translation.
TEST_F(InterfaceLanguageTest, NoTwoItemsOfOneMenuShareAnAccessKey)
{
    wxArrayString languages;
    languages.push_back("en");
    wxDir dir(CLocalizationHelper::GetLanguagesFolder());
    ASSERT_TRUE(dir.IsOpened());
    wxString name;
    for (bool more = dir.GetFirst(&name, "*", wxDIR_DIRS); more; more = dir.GetNext(&name))
        if (wxFileExists(CLocalizationHelper::GetLanguagesFolder() + name + "/messages.mo"))
            languages.push_back(name);
    ASSERT_GT(languages.size(), 1u) << "the build puts its catalogues beside the program";

    MenuKeys english;
    for (const wxString& language : languages)
    {
        m_config->Write("/Options/Localization/LanguageStr", language);
        StartLocalization();
        CreateFrame();
        ASSERT_TRUE(m_frame);
        MenuKeys keys = CollectMenuBarKeys(m_frame->GetMenuBar());
        ASSERT_TRUE(Door().GetTreeContextMenu());
        CollectMenuKeys(Door().GetTreeContextMenu(), "notes tree", keys);
        CollectMenuKeys(Door().GetNotePane()->CreateEditorContextMenu().get(), "editor", keys);
        if (language == "en")
            english = keys;
        ASSERT_EQ(keys.size(), english.size()) << language;
        for (const auto& [path, entries] : keys)
        {
            const std::vector<MenuEntry>& inEnglish = english[path];
            ASSERT_EQ(entries.size(), inEnglish.size()) << language << " " << path;
            for (size_t a = 0; a < entries.size(); ++a)
                for (size_t b = a + 1; b < entries.size(); ++b)
                {
                    if (entries[a].key.empty() || entries[a].key != entries[b].key)
                        continue;
                    const bool allowed = (entries[a].fixed && entries[b].fixed) ||
                                         (!inEnglish[a].key.empty() && inEnglish[a].key == inEnglish[b].key);
                    EXPECT_TRUE(allowed) << language << ", menu " << path << ": \"" << entries[a].label
                                         << "\" and \"" << entries[b].label << "\"";
                }
        }
        m_frame->ExitApplication(true);
        ASSERT_TRUE(WaitUntilGone());
    }
}

// German chosen on a system that has no German locale (as a fresh machine):
// the toolkit's stock buttons and the dates are German all the same.
TEST_F(InterfaceLanguageTest, GermanStockLabelsAndDatesWithoutTheSystemLocale)
{
    if (locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr))
        freelocale(german); // the system has it: the same must hold there
    m_config->Write("/Options/Localization/LanguageStr", "de");
    StartLocalization();
    ASSERT_TRUE(m_localization->GetLocale());

    {
        wxDialog dialog(nullptr, wxID_ANY, "Stock");
        auto* cancel = new wxButton(&dialog, wxID_CANCEL);
        auto* close = new wxButton(&dialog, wxID_CLOSE);
        auto* back = new wxButton(&dialog, wxID_BACKWARD);
        EXPECT_EQ(ShownText(cancel), "Abbrechen");
        EXPECT_EQ(ShownText(close), wxString::FromUTF8("Schließen"));
        EXPECT_EQ(ShownText(back), wxString::FromUTF8("Zurück"));
    }
    // GTK's own catalogue, as its dialogs use it.
    EXPECT_STREQ(g_dgettext("gtk30", "_Cancel"), "_Abbrechen");

    EXPECT_EQ(AboutDlg::ReleaseDateText(), "12. Dezember 2026");
    std::tm sunday{};
    sunday.tm_year = 2026 - 1900;
    sunday.tm_mon = 11;
    sunday.tm_mday = 27;
    sunday.tm_wday = 0;
    sunday.tm_hour = 7;
    sunday.tm_min = 25;
    sunday.tm_sec = 49;
    EXPECT_EQ(FormatExTimeAt("#c", "", sunday), "So 27. Dez 2026 07:25:49");
    EXPECT_EQ(FormatExTimeAt("#A, #B", "", sunday), "Sonntag, Dezember");
    EXPECT_TRUE(GetNewNoteName().StartsWith("Neue Notiz ")) << GetNewNoteName();

    // English again: the same calls give English.
    m_config->Write("/Options/Localization/LanguageStr", "en");
    StartLocalization();
    EXPECT_EQ(AboutDlg::ReleaseDateText(), "December 12, 2026");
    EXPECT_EQ(FormatExTimeAt("#c", "", sunday), "Sun Dec 27 07:25:49 2026");
    EXPECT_STREQ(g_dgettext("gtk30", "_Cancel"), "_Cancel");
}
