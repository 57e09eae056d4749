/*
 * Checks how the general options page loads and saves its settings, when a change calls for a
 * restart, and what closing the options dialog leaves on disk. The settings tests run a load,
 * save, load cycle on an in-memory configuration and compare its entries. The autostart entry and
 * the dialog's configuration file are real files, kept inside a temporary folder. Restart
 * decisions compare two snapshots, one taken before a change and one after it.
 */
#include "OptionsTestSupport.h"
#include "app/ConfigFile.h"
#include "common/begutils.h"
#include "settings/OptionsDialogClose.h"
#include "settings/OptionsGeneral.h"
#include "settings/OptionsRestartRules.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

using namespace Options;
using OptionsTest::Entries;

namespace
{
// Redirects XDG_CONFIG_HOME for one scope, so that the autostart entry lands in the test's folder.
// It must be alive before the entry path is first resolved.
class ScopedConfigHome
{
public:
    explicit ScopedConfigHome(const wxString& path) : m_had(wxGetEnv("XDG_CONFIG_HOME", &m_saved))
    {
        wxSetEnv("XDG_CONFIG_HOME", path);
    }
    ~ScopedConfigHome()
    {
        if (m_had)
            wxSetEnv("XDG_CONFIG_HOME", m_saved);
        else
            wxUnsetEnv("XDG_CONFIG_HOME");
    }

private:
    // Must stay declared before m_had: the initialiser of m_had writes into this string, which
    // therefore has to be constructed already.
    wxString m_saved;
    // Tells an unset variable from an empty one, so the destructor can unset it instead of leaving
    // an empty value behind.
    bool m_had;
};
} // namespace

TEST(OptionsGeneralTest, KeysAndAutostartEntryRoundTrip)
{
    TestSupport::TempDir dir;
    // Declared after dir and thus destroyed before it, so the variable stops pointing at the
    // folder before dir goes away.
    ScopedConfigHome home(dir.Path());
    TestSupport::ScopedMemoryConfig config;
    const AutoRunEntry autoRun{"Quillmark", MakeAutoRunCommand("/opt/My Apps/QuillMark/quillmark", {})};

    GeneralSettings s = LoadGeneralSettings(*config, autoRun);
    EXPECT_TRUE(s.showTrayIcon && s.minimizeOnRun && s.minimizeOnClose && s.checkForUpdates);
    EXPECT_FALSE(s.runAtLogin);
    EXPECT_EQ(s.language, "");
    const auto empty = Entries(*config);
    const GeneralChanges none = SaveGeneralSettings(s, *config, autoRun);
    EXPECT_FALSE(none.trayIcon || none.minimizeOnClose || none.language);
    // Saving unchanged settings reports no changes but still writes these two switches, so they
    // are added to the expected entries.
    auto alwaysWritten = empty;
    alwaysWritten["/Options/MinimizeOnRun"] = "1";
    alwaysWritten["/updates/CCheckForUpdates"] = "1";
    EXPECT_EQ(Entries(*config), alwaysWritten);
    EXPECT_FALSE(wxFileName::FileExists(GetAutoRunEntryPath("Quillmark")));

    s.showTrayIcon = false;
    s.minimizeOnRun = false;
    s.runAtLogin = true;
    s.checkForUpdates = false;
    s.language = "de";
    const GeneralChanges changes = SaveGeneralSettings(s, *config, autoRun);
    EXPECT_TRUE(changes.trayIcon);
    EXPECT_FALSE(changes.minimizeOnClose);
    EXPECT_TRUE(changes.language);

    const wxString entryPath = GetAutoRunEntryPath("Quillmark");
    // The rest of the test reads this file and has it removed, so stop if the path lies outside
    // the temporary folder.
    ASSERT_TRUE(entryPath.StartsWith(dir.Path()));
    wxString entry;
    ASSERT_TRUE(wxFFile(entryPath).ReadAll(&entry));
    EXPECT_NE(entry.Find("Exec=" + autoRun.command), wxNOT_FOUND);
    EXPECT_NE(entry.Find("QuillMark"), wxNOT_FOUND); // the path keeps its case

    const GeneralSettings again = LoadGeneralSettings(*config, autoRun);
    EXPECT_FALSE(again.showTrayIcon || again.minimizeOnRun || again.checkForUpdates);
    EXPECT_TRUE(again.runAtLogin);
    EXPECT_EQ(again.language, "de");

    // Switching the flag off deletes the entry file, and the next load reports false again.
    s.runAtLogin = false;
    SaveGeneralSettings(s, *config, autoRun);
    EXPECT_FALSE(wxFileName::FileExists(entryPath));
    EXPECT_FALSE(LoadGeneralSettings(*config, autoRun).runAtLogin);
}

TEST(OptionsGeneralTest, OnlyThemeOrLanguageNeedsRestart)
{
    struct Case
    {
        const char* key;
        wxString value;
        bool restart;
    };
    const Case cases[] = {
        {"/Options/Theme", "2", true},
        {"/Options/CustomTheme", "mine", true},
        {"/Options/Localization/LanguageStr", "fr", true},
        {"/Options/Localization/LanguageStr", "DE", true}, // exact comparison
        {"/Options/Theme", "1", false},                    // unchanged
        {"/Options/InterfaceFontScale", "1.25", false},
        {"/Options/NotesTreeOnRight", "1", false},
        {"/Options/Font2", "Sans 14", false},
    };
    for (const Case& c : cases)
    {
        // A fresh configuration per case keeps one case's key from affecting the next. The
        // baseline is theme 1 and language "de".
        TestSupport::ScopedMemoryConfig config;
        config->Write("/Options/Theme", 1L);
        config->Write("/Options/Localization/LanguageStr", "de");
        const RestartSnapshot before = ReadRestartSnapshot(*config);
        config->Write(c.key, c.value);
        EXPECT_EQ(NeedsRestart(before, ReadRestartSnapshot(*config)), c.restart) << c.key << "=" << c.value;
    }
}

TEST(OptionsGeneralTest, EditedColoursOfTheActiveUserThemeNeedRestart)
{
    const RestartSnapshot same{1, "mine", "de"};
    EXPECT_FALSE(NeedsRestart(same, same));
    // The snapshots hold the theme, its name and the language, so edited colours do not show in
    // them; the third argument forces the restart.
    EXPECT_TRUE(NeedsRestart(same, same, true));
}

TEST(OptionsGeneralTest, ClosingRemembersThePageAndRefreshesTheGuardOnlyAfterAGoodFlush)
{
    TestSupport::TempDir dir;
    const wxString path = dir.Path() + "/quillmark3.cfg";
    std::unique_ptr<wxFileConfig> config(CreateGuardedConfig(path, "Quillmark", "Quillmark"));
    ASSERT_TRUE(config);
    EXPECT_EQ(ReadRememberedPage(*config), "");
    ASSERT_TRUE(CloseOptionsDialog(config.get(), "Backup", path));
    EXPECT_EQ(ReadRememberedPage(*config), "Backup");
    wxString saved, guard;
    ASSERT_TRUE(wxFFile(path).ReadAll(&saved));
    ASSERT_TRUE(wxFFile(path + ".bak").ReadAll(&guard));
    // The .bak copy matches the file just flushed, including the remembered page.
    EXPECT_EQ(guard, saved);
    EXPECT_NE(guard.Find("OptionsPage=Backup"), wxNOT_FOUND);

    // The parent folder does not exist, so the flush fails, and no .bak may appear.
    const wxString orphanPath = dir.Path() + "/no-folder/quillmark3.cfg";
    wxFileConfig orphan("Quillmark", "Quillmark", orphanPath, "", wxCONFIG_USE_LOCAL_FILE);
    TestSupport::LogCapture log;
    EXPECT_FALSE(CloseOptionsDialog(&orphan, "General", orphanPath));
    EXPECT_FALSE(wxFileName::FileExists(orphanPath + ".bak"));
    // The destructor of wxFileConfig flushes too; without this it would try the missing folder
    // again, after log has been destroyed.
    orphan.DisableAutoSave();
}
