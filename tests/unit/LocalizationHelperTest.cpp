/*
 * The tests build language folders below a temporary program folder, point the helper at it and
 * check which language is chosen, loaded, listed and saved. Constructing a helper does the work of
 * a program start: it takes the stored language or picks one from the system code, then loads the
 * catalogues. The choice is kept in an in-memory configuration, while translations are looked up
 * globally and last as long as the helper.
 */
#include "app/LocalizationHelper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/filename.h>
#include <wx/intl.h>

namespace
{
// The program folder is static state of the helper class, so it is set before each test and
// cleared afterwards; otherwise the next test would inherit it.
class LocalizationHelperTest : public ::testing::Test
{
protected:
    void SetUp() override { CLocalizationHelper::SetProgramFolder(m_program.Path()); }
    void TearDown() override { CLocalizationHelper::SetProgramFolder(wxString()); }
    // A language folder; with messages, it holds the German test catalogue.
    void AddFolder(const wxString& name, bool messages = true, bool lib = false)
    {
        AddFolder(name, m_program.Path(), messages, lib);
    }
    // Each folder receives the same German catalogue whatever its name, even "en". Tests that use
    // other names can therefore check the choice of folder or the presence of a locale, but not
    // the translated words.
    static void AddFolder(const wxString& name, const wxString& program, bool messages = true,
                          bool lib = false)
    {
        const wxString folder = program + "/Languages/" + name;
        // The full flag also creates the "Languages" folder above, which does not exist in a new
        // program folder.
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        if (messages)
            TestSupport::CopyFixture("languages/de-messages.mo", folder);
        if (messages)
            wxRenameFile(folder + "/de-messages.mo", folder + "/messages.mo");
        if (lib)
        {
            TestSupport::CopyFixture("languages/de-lib.mo", folder);
            wxRenameFile(folder + "/de-lib.mo", folder + "/lib.mo");
        }
    }
    // The empty default lets a test tell that nothing was stored.
    wxString Stored() const { return m_config->Read("/Options/Localization/LanguageStr", wxString()); }

    TestSupport::LogCapture m_log;
    TestSupport::TempDir m_program;
    TestSupport::ScopedMemoryConfig m_config;
};
} // namespace

TEST_F(LocalizationHelperTest, FirstRunStoresTheBestMatchingFolder)
{
    struct Case
    {
        const char* system;
        std::vector<const char*> folders;
        const char* stored;
    };
    // A region without its own folder falls back to its language, and a single folder of the same
    // language is accepted, as "pt_BR" is for "pt-PT". With both "zh_CN" and "zh_TW" present,
    // "zh-HK" has no clear match and English is taken.
    const Case cases[] = {
        {"de-AT", {"de", "en"}, "de"},
        {"de_AT", {"de", "en"}, "de"},
        {"pt-PT", {"pt_BR"}, "pt_BR"},
        {"zh-HK", {"zh_CN", "zh_TW", "en"}, "en"}, // no unique match
        {"zh-HK", {"zh_CN", "zh_TW"}, ""},         // English, but no folder for it
        {"", {"de"}, ""},
        {"xx-YY", {"de", "en"}, "en"},
    };
    for (const Case& c : cases)
    {
        TestSupport::TempDir program;
        CLocalizationHelper::SetProgramFolder(program.Path());
        // Without this the language stored by the previous row would be taken as the choice, and
        // the row would no longer be a first run.
        m_config->DeleteAll();
        for (const char* folder : c.folders)
            AddFolder(folder, program.Path());
        CLocalizationHelper helper(c.system);
        EXPECT_EQ(Stored(), c.stored) << c.system;
    }
}

TEST_F(LocalizationHelperTest, LoadsTheStoredLanguageWithBothCatalogues)
{
    AddFolder("de", true, true);
    AddFolder("en");
    // Upper case on purpose: it has to match the folder "de", and the system language "fr-FR"
    // passed below must not override it.
    m_config->Write("/Options/Localization/LanguageStr", "DE");
    {
        CLocalizationHelper helper("fr-FR");
        EXPECT_NE(helper.GetLocale(), nullptr);
        EXPECT_EQ(wxGetTranslation("Left %s"), "Links %s");
        // The second argument names the catalogue, so this text comes from lib.mo and not from
        // messages.mo.
        EXPECT_EQ(wxGetTranslation("Quillmark test text", "lib"), "Quillmark Testtext");
        EXPECT_EQ(Stored(), "DE"); // a stored choice is kept as it is
        EXPECT_EQ(CLocalizationHelper::GetSavedLanguage(), wxLANGUAGE_GERMAN);
    }
    // With the helper gone its locale is gone too, and the source text comes back.
    EXPECT_EQ(wxGetTranslation("Left %s"), "Left %s");
}

TEST_F(LocalizationHelperTest, UnloadableLanguageFallsBackToEnglish)
{
    AddFolder("de");
    // Overwrites the good catalogue, so the folder is there but cannot be loaded.
    TestSupport::WriteBinary(m_program.File("Languages/de/messages.mo"), "not a catalogue");
    m_config->Write("/Options/Localization/LanguageStr", "de");
    {
        CLocalizationHelper helper("de-DE");
        // No "en" folder: English runs with the built-in texts and no locale.
        EXPECT_EQ(helper.GetLocale(), nullptr);
        EXPECT_EQ(wxGetTranslation("Left %s"), "Left %s");
        // The fallback applies to this run only; the user's choice stays stored.
        EXPECT_EQ(Stored(), "de");
        EXPECT_TRUE(m_log.Contains("Couldn't find or load the 'message' catalog for locale 'de'."));
    }
    AddFolder("en");
    CLocalizationHelper helper("de-DE");
    EXPECT_NE(helper.GetLocale(), nullptr);
    EXPECT_TRUE(helper.Load(true)); // the English attempt's result
}

TEST_F(LocalizationHelperTest, FolderMatching)
{
    for (const char* name : {"de", "pt_BR", "zh_CN", "zh_TW", "fr_CA"})
        AddFolder(name);
    AddFolder("es", false);  // no catalogue
    AddFolder("klingonish"); // no language
    struct Case
    {
        const char* code;
        const char* folder;
    };
    // An encoding or a modifier after the code is ignored, case does not matter, and a bare
    // language accepts its only regional folder. A folder without a catalogue, or with a name that
    // is no language, is not found.
    const Case cases[] = {
        {"pt-BR", "pt_BR"},   {"pt_BR.UTF-8", "pt_BR"}, {"DE", "de"}, {"de_DE", "de"},    {"de-CH", "de"},
        {"de_DE@euro", "de"}, {"pt", "pt_BR"},          {"es", ""},   {"klingonish", ""}, {"", ""},
        {"fr", "fr_CA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLocalizationHelper::FindLanguageFolder(c.code), c.folder) << c.code;

    wxArrayString names;
    wxArrayInt ids;
    CLocalizationHelper::GetAvailableLanguages(names, ids);
    // The two unusable folders, "es" and "klingonish", are left out, and English is listed
    // although it has no folder.
    ASSERT_EQ(names.size(), 6u) << "five folders and the built-in English";
    EXPECT_NE(ids.Index(wxLANGUAGE_ENGLISH), wxNOT_FOUND);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(ids.Index(wxLANGUAGE_SPANISH), wxNOT_FOUND);
}

TEST_F(LocalizationHelperTest, OneEntryPerLanguage)
{
    // Two spellings of one language.
    AddFolder("de_DE");
    AddFolder("de-DE");
    wxArrayString names;
    wxArrayInt ids;
    CLocalizationHelper::GetAvailableLanguages(names, ids);
    ASSERT_EQ(ids.size(), 2u) << "German once, and the built-in English";
    // The id is looked up from the code instead of being written as a constant. It must match what
    // the listing stored for the two folders, which merge into one entry.
    EXPECT_EQ(ids.Index(wxLocale::FindLanguageInfo("de_DE")->Language), 1);
}

TEST_F(LocalizationHelperTest, SavingAndIndexing)
{
    AddFolder("de");
    CLocalizationHelper::SaveLanguage(wxLANGUAGE_GERMAN);
    EXPECT_EQ(Stored(), "de");
    CLocalizationHelper::SaveLanguage(wxLANGUAGE_JAPANESE); // no folder: unchanged
    EXPECT_EQ(Stored(), "de");
    // The built-in English has no folder, and choosing it replaces German.
    CLocalizationHelper::SaveLanguage(wxLANGUAGE_ENGLISH);
    EXPECT_EQ(CLocalizationHelper::GetSavedLanguage(), wxLANGUAGE_ENGLISH);
    // Something must be stored for English, or the next start would look like a first run and pick
    // German from "de-DE".
    EXPECT_FALSE(Stored().empty());
    {
        CLocalizationHelper next("de-DE"); // the next start keeps English
        EXPECT_EQ(wxGetTranslation("Left %s"), "Left %s");
        EXPECT_EQ(CLocalizationHelper::GetSavedLanguage(), wxLANGUAGE_ENGLISH);
    }
    m_config->Write("/Options/Localization/LanguageStr", "gone");
    // A stored name without a folder reads as English.
    EXPECT_EQ(CLocalizationHelper::GetSavedLanguage(), wxLANGUAGE_ENGLISH);

    wxArrayInt ids;
    // The search takes the exact language first, then English, then the first entry; -1 is left
    // for an empty list. So Spanish gives 0 while English is absent, and 2 once English is added
    // as the third id.
    EXPECT_EQ(CLocalizationHelper::FindLanguageIndex(ids, wxLANGUAGE_GERMAN), -1);
    ids.push_back(wxLANGUAGE_FRENCH);
    ids.push_back(wxLANGUAGE_GERMAN);
    EXPECT_EQ(CLocalizationHelper::FindLanguageIndex(ids, wxLANGUAGE_GERMAN), 1);
    EXPECT_EQ(CLocalizationHelper::FindLanguageIndex(ids, wxLANGUAGE_SPANISH), 0);
    ids.push_back(wxLANGUAGE_ENGLISH);
    EXPECT_EQ(CLocalizationHelper::FindLanguageIndex(ids, wxLANGUAGE_SPANISH), 2);
}
