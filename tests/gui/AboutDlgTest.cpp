// The About box and the version information that support asks for.
#include "MainFrameTestSupport.h"
#include "ui/dialogs/AboutDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
// The last line of the version information.
wxString DatabaseLine(const wxString& text)
{
    // AfterLast hands back the whole string when there is no line break, so a one-line text would
    // be compared in full.
    return text.AfterLast('\n');
}

// GetAppContext returns shared state by reference, so the fixture copies it before a test and puts
// the copy back afterwards. Without that, the database path and portable flag set here would leak
// into later tests. The usage figures are read through m_config, which starts without entries.
class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = GetAppContext(); }
    void TearDown() override { GetAppContext() = m_saved; }

    AppContext m_saved;
    TestSupport::ScopedMemoryConfig m_config;
    TempDir m_dir;
};
} // namespace

TEST_F(AboutTest, VersionInformationNamesTheProgramSystemUsageAndDatabase)
{
    const wxString existing = m_dir.File("notes.db");
    // 1536 bytes are 1.5 times 1024, which the expected text shows as "1.5 KB". The content is no
    // database, and the size is still reported.
    TestSupport::WriteBinary(existing, std::string(1536, 'x'));
    // Each case pairs a database path with the line expected for it. No note count is passed to
    // GetVersionInformation here, so the four lines with details end in "notes unavailable". The
    // last two paths show that the drive part comes from the text of the path, even when no such
    // file can be found.
    const struct
    {
        wxString path;
        const char* line;
    } cases[] = {
        {"", "Notes database: unavailable"},
        {m_dir.File("missing.db"), "Notes database: size unavailable; drive unavailable; notes unavailable "
                                   "(database locked or closed)"},
        {existing,
         "Notes database: size 1.5 KB; drive unavailable; notes unavailable (database locked or closed)"},
        {"C:\\Users\\me\\notes.db",
         "Notes database: size unavailable; drive C:; notes unavailable (database locked or closed)"},
        {"\\\\server\\share\\notes.db",
         "Notes database: size unavailable; drive network; notes unavailable (database locked or closed)"},
    };
    for (const auto& c : cases)
    {
        GetAppContext().databasePath = c.path;
        EXPECT_EQ(DatabaseLine(AboutDlg::GetVersionInformation()), c.line) << c.path;
    }

    GetAppContext().databasePath.clear();
    GetAppContext().portable = false;
    wxString text = AboutDlg::GetVersionInformation();
    // StartsWith leaves out the database line, which the cases above cover. Nothing has been
    // written to the configuration yet, so 1, 1 and "unknown" are the fallbacks for missing
    // entries.
    EXPECT_TRUE(text.StartsWith("Quillmark 4.83 " + AboutDlg::ArchitectureName() +
                                " standard\nRelease date: " + "December 12, 2026\n" + wxGetOsDescription() +
                                "\nDays: 1; runs: 1; language: unknown\n"))
        << text;

    GetAppContext().portable = true;
    m_config->Write("/Stat/Days", 12);
    m_config->Write("/Stat/Runs", 345);
    m_config->Write("/Options/Localization/LanguageStr", "de");
    text = AboutDlg::GetVersionInformation();
    EXPECT_TRUE(text.StartsWith("Quillmark 4.83 " + AboutDlg::ArchitectureName() + " portable\n")) << text;
    EXPECT_TRUE(text.Contains("\nDays: 12; runs: 345; language: de\n")) << text;
}

TEST_F(AboutTest, TheDialogShowsVersionRecommendationAndLinks)
{
    const AboutDlg::Recommendation recommendation{"Snipvault", "Keep your clipboard history.",
                                                  "https://example.org/snipvault"};
    // The dialog is built but never shown, as its child windows exist once the constructor
    // returns.
    AboutDlg dialog(nullptr, recommendation);
    std::vector<wxString> labels;
    std::map<wxString, wxString> links;
    // The lambda calls itself for nested children, so it needs a named std::function captured by
    // reference; an auto variable could not be used inside its own initializer.
    std::function<void(wxWindow*)> collect = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                labels.push_back(label->GetLabelText());
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child))
                links[link->GetLabel()] = link->GetURL();
            collect(child);
        }
    };
    collect(&dialog);
    for (const wxString& expected :
         {wxString("Quillmark"), wxString("Version: 4.83 " + AboutDlg::ArchitectureName()),
          wxString("December 12, 2026"), wxString("Keep your clipboard history.")})
        EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
    // Looking up a label that was not found yields an empty string, so a missing link fails the
    // comparison.
    EXPECT_EQ(links["Snipvault"], "https://example.org/snipvault");
    EXPECT_EQ(links["Website"], AboutDlg::HomePageAddress());
    EXPECT_EQ(links["Support"], AboutDlg::ContactPageAddress());
    EXPECT_EQ(links["Facebook"], AboutDlg::SocialPageAddress());
    // Escape and Enter both lead to the Close button: the first through the escape id, the second
    // through the default item.
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CLOSE);
    auto* close = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CLOSE));
    ASSERT_TRUE(close);
    EXPECT_EQ(dialog.GetDefaultItem(), close);
}

class CopyVersionTest : public MainFrameTest
{
};

TEST_F(CopyVersionTest, TheCommandPutsTheVersionInformationWithTheNoteCountOnTheClipboard)
{
    CreateFrame();
    ASSERT_TRUE(m_frame->GetStore());
    // The count comes from the open store and goes into the expected text, so the test does not
    // depend on how many notes a new database holds.
    const std::optional<int64_t> notes = m_frame->GetStore()->GetNoteCount();
    ASSERT_TRUE(notes);
    const wxString expected = AboutDlg::GetVersionInformation(notes);
    EXPECT_TRUE(expected.EndsWith(wxString::Format("; notes %lld", static_cast<long long>(*notes))))
        << expected;

    // ProcessWindowEvent runs the handler before it returns, so the clipboard can be read right
    // after it.
    wxCommandEvent event(wxEVT_MENU, MainFrame::ID_COPY_VERSION_INFO);
    m_frame->ProcessWindowEvent(event);
    // Stays empty when the clipboard holds no text, which makes the final comparison fail.
    wxString copied;
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data))
        copied = data.GetText();
    wxTheClipboard->Close();
    EXPECT_EQ(copied, expected);
}
