/*
 * Checks that the settings file survives damage, failed writes and interrupted saves. Opening a
 * configuration looks for the ConfigOK mark and for lines that do not parse; a good file refreshes
 * the guard copy beside it (.bak), and a bad one is replaced from that copy. Saving writes a new
 * file and renames it over the old one, so a reader finds either the old or the new content. The
 * tests look at the bytes on disk as well as at the values the configuration returns.
 */
#include "app/ConfigFile.h"
#include "common/FileIdentity.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/fileconf.h>

using TestSupport::ReadBinary;
using TestSupport::TempDir;
using TestSupport::WriteBinary;

namespace
{
// The caller owns the configuration. Destroying it writes unsaved changes, which several tests use
// as the closing of the program.
std::unique_ptr<wxFileConfig> Open(const wxString& path)
{
    return std::unique_ptr<wxFileConfig>(CreateGuardedConfig(path, "Quillmark", "Quillmark"));
}
} // namespace

TEST(ConfigFile, FirstStartCreatesAPrivateFileAndItsGuardCopy)
{
    TempDir dir(true);
    const wxString path = dir.File("quillmark3.cfg");
    // The result is dropped, so the configuration is closed again by the end of this statement and
    // the file on disk is complete.
    Open(path);
    EXPECT_NE(ReadBinary(path).find("ConfigOK=1"), std::string::npos);
    EXPECT_EQ(ReadBinary(path), ReadBinary(path + ".bak"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(ToFsPath(path).c_str(), &st), 0);
    // The mask 077 covers the group and others bits, so nobody but the owner may read or write the
    // settings.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(ConfigFile, GoodFileRefreshesTheGuardCopy)
{
    TempDir dir;
    const wxString path = dir.File("quillmark3.cfg");
    WriteBinary(path, "[Options]\nConfigOK=1\nDBPath=/home/me/%HOME%/notes2.db\n");
    WriteBinary(path + ".bak", "[Options]\nConfigOK=1\nDBPath=old\n");
    // The old guard copy differs from the file, so equal bytes afterwards prove that it was
    // refreshed from the good file and not the other way round.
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
        // Theme is 2 in the guard copy only. The third case has the ConfigOK mark and Theme=1 but
        // also broken lines, so reading 2 shows that the mark alone does not make a file good.
        EXPECT_EQ(config->ReadLong("/Options/Theme", 0), 2) << c.name;
        // The guard must come through unchanged: a refresh from the damaged file would destroy the
        // only good copy.
        EXPECT_EQ(ReadBinary(path + ".bak"), good) << c.name;
        // Closing writes the recovered settings out, so the check below reads the repaired file
        // and not just values in memory.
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
    // With no guard to fall back on, the readable values are kept and not reset. The file is then
    // marked good and gets its first guard copy.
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
    // This change is in memory only until the flush below, so the guard saved above still holds
    // the earlier content.
    config->Write("/Options/Theme", 2);
    TestSupport::LogCapture log;
    // A file in a folder that does not exist cannot be written.
    std::unique_ptr<wxFileConfig> orphan(new wxFileConfig(
        "Quillmark", "Quillmark", dir.File("no-folder/quillmark3.cfg"), "", wxCONFIG_USE_LOCAL_FILE));
    orphan->Write("/Options/Theme", 1);
    EXPECT_FALSE(FlushConfigAndRefreshGuard(orphan.get(), dir.File("no-folder/quillmark3.cfg")));
    EXPECT_TRUE(log.Contains("Could not save the settings."));
    // The earlier failure belonged to another configuration. This flush succeeds and brings the
    // pending Theme value into both the file and its guard.
    EXPECT_TRUE(FlushConfigAndRefreshGuard(config.get(), path));
    EXPECT_NE(ReadBinary(path + ".bak"), guard);
    EXPECT_EQ(ReadBinary(path + ".bak"), ReadBinary(path));
    // Without this the destructor would try once more to write into the missing folder.
    orphan->DisableAutoSave();
}

TEST(ConfigFile, EveryChangeIsRenamedOverTheOldFileWhichNeverGoesAway)
{
    TempDir dir;
    const wxString path = dir.File("quillmark3.cfg");
    auto config = Open(path);
    config->Write("/Options/Kept", "yes");
    config->Write("/Options/Old", "renamed");
    config->Write("/Gone/Key", 1);
    ASSERT_TRUE(FlushConfig(config.get()));

    struct Change
    {
        const char* what;
        std::function<void(wxConfigBase&)> apply;
        const char* present;
        const char* absent;
    };
    const Change changes[] = {
        {"text", [](wxConfigBase& c) { c.Write("/Options/Text", "value"); }, "Text=value", nullptr},
        {"number", [](wxConfigBase& c) { c.Write("/Options/Number", 42L); }, "Number=42", nullptr},
        {"switch", [](wxConfigBase& c) { c.Write("/Options/Switch", true); }, "Switch=1", nullptr},
        {"delete", [](wxConfigBase& c) { c.DeleteEntry("/Options/Text"); }, "Number=42", "Text="},
        {"rename",
         [](wxConfigBase& c)
         {
             // RenameEntry takes plain names within the current path, so the path is set first and
             // put back for the later changes.
             c.SetPath("/Options");
             c.RenameEntry("Old", "New");
             c.SetPath("/");
         },
         "New=renamed", "Old="},
        {"group", [](wxConfigBase& c) { c.DeleteGroup("/Gone"); }, "Kept=yes", "[Gone]"},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        const FileIdentity before = GetFileIdentity(path);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The folder is watched and not the file, because the rename puts a different file under
        // the name. IN_DELETE would show the name being removed first, IN_MOVED_TO a file being
        // renamed onto it.
        ASSERT_GE(inotify_add_watch(watch, ToFsPath(dir.Path()).c_str(), IN_DELETE | IN_MOVED_TO), 0);
        change.apply(*config);
        ASSERT_TRUE(FlushConfig(config.get()));

        bool deleted = false, renamedOver = false;
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[8192];
        // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop
        // ends without waiting.
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len && std::string(event->name) == "quillmark3.cfg")
                {
                    deleted = deleted || (event->mask & IN_DELETE);
                    renamedOver = renamedOver || (event->mask & IN_MOVED_TO);
                }
                // Events vary in length: a fixed header is followed by len bytes of padded name,
                // so both must be added to reach the next one.
                p += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        EXPECT_FALSE(deleted) << "the old file was deleted before the new one was in place";
        EXPECT_TRUE(renamedOver);
        // A file written in place would keep its identity. A new one confirms that the content
        // came in a different file.
        EXPECT_FALSE(IsSameFileIdentity(before, GetFileIdentity(path)));

        const std::string text = ReadBinary(path);
        EXPECT_NE(text.find(change.present), std::string::npos) << text;
        if (change.absent)
        {
            EXPECT_EQ(text.find(change.absent), std::string::npos) << text;
        }
        struct stat st
        {
        };
        // The permissions are checked after each change because each save makes a new file, which
        // could lose the private mode of the old one.
        ASSERT_EQ(::stat(ToFsPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
    }

    // Nothing changed: nothing is written; the folder holds no temporary file.
    const FileIdentity settled = GetFileIdentity(path);
    ASSERT_TRUE(FlushConfig(config.get()));
    EXPECT_EQ(GetFileIdentity(path), settled);
    config->Write("/Options/Last", "on close");
    // No flush comes before this, so the last change can reach the disk only through the
    // destructor.
    config.reset();
    EXPECT_NE(ReadBinary(path).find("Last=on close"), std::string::npos) << "closing lost a change";
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(files.size(), 2u); // the file and its guard copy
}
