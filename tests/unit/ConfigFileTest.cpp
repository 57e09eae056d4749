#include "app/ConfigFile.h"
#include "common/FileIdentity.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <wx/fileconf.h>

using TestSupport::ReadBinary;
using TestSupport::TempDir;
using TestSupport::WriteBinary;

namespace
{
std::unique_ptr<wxFileConfig> Open(const wxString& path)
{
    return std::unique_ptr<wxFileConfig>(CreateGuardedConfig(path, "Quillmark", "Quillmark"));
}
} // namespace

TEST(ConfigFile, FirstStartCreatesAPrivateFileAndItsGuardCopy)
{
    TempDir dir(true);
    const wxString path = dir.File("quillmark3.cfg");
    Open(path);
    EXPECT_NE(ReadBinary(path).find("ConfigOK=1"), std::string::npos);
    EXPECT_EQ(ReadBinary(path), ReadBinary(path + ".bak"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(ToFsPath(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(ConfigFile, GoodFileRefreshesTheGuardCopy)
{
    TempDir dir;
    const wxString path = dir.File("quillmark3.cfg");
    WriteBinary(path, "[Options]\nConfigOK=1\nDBPath=/home/me/%HOME%/notes2.db\n");
    WriteBinary(path + ".bak", "[Options]\nConfigOK=1\nDBPath=old\n");
    auto config = Open(path);
    EXPECT_EQ(ReadBinary(path), ReadBinary(path + ".bak"));
    // Values are returned as stored, without environment expansion.
    EXPECT_EQ(config->Read("/Options/DBPath", ""), "/home/me/%HOME%/notes2.db");
}

TEST(ConfigFile, DamagedFilesAreReplacedByTheGuardCopy)
{
    const std::string good = "[Options]\nConfigOK=1\nTheme=2\n";
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"truncated before ConfigOK", "[Opt"},
        {"unparseable lines", "[Options]\nConfigOK=1\nTheme=1\n[broken\n=\n"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const wxString path = dir.File("quillmark3.cfg");
        WriteBinary(path, c.content);
        WriteBinary(path + ".bak", good);
        auto config = Open(path);
        EXPECT_EQ(config->ReadLong("/Options/Theme", 0), 2) << c.name;
        EXPECT_EQ(ReadBinary(path + ".bak"), good) << c.name;
        config.reset();
        EXPECT_NE(ReadBinary(path).find("Theme=2"), std::string::npos) << c.name;
    }
}

TEST(ConfigFile, DamagedFileWithoutGuardKeepsWhatParsed)
{
    TempDir dir;
    const wxString path = dir.File("quillmark3.cfg");
    WriteBinary(path, "[Options]\nTheme=1\n");
    auto config = Open(path);
    EXPECT_EQ(config->ReadLong("/Options/Theme", 0), 1);
    EXPECT_TRUE(config->ReadBool("/Options/ConfigOK", false));
    EXPECT_EQ(ReadBinary(path), ReadBinary(path + ".bak"));
}

TEST(ConfigFile, FailedFlushIsReportedAndLeavesTheGuardAlone)
{
    TempDir dir;
    const wxString path = dir.File("quillmark3.cfg");
    auto config = Open(path);
    const std::string guard = ReadBinary(path + ".bak");
    config->Write("/Options/Theme", 2);
    TestSupport::LogCapture log;
    // A file in a folder that does not exist cannot be written.
    std::unique_ptr<wxFileConfig> orphan(new wxFileConfig(
        "Quillmark", "Quillmark", dir.File("no-folder/quillmark3.cfg"), "", wxCONFIG_USE_LOCAL_FILE));
    orphan->Write("/Options/Theme", 1);
    EXPECT_FALSE(FlushConfigAndRefreshGuard(orphan.get(), dir.File("no-folder/quillmark3.cfg")));
    EXPECT_TRUE(log.Contains("Could not save the settings."));
    EXPECT_TRUE(FlushConfigAndRefreshGuard(config.get(), path));
    EXPECT_NE(ReadBinary(path + ".bak"), guard);
    EXPECT_EQ(ReadBinary(path + ".bak"), ReadBinary(path));
    orphan->DisableAutoSave();
}
