// Hostile database files through the main window: a restore (as from the wizard)
// and an adoption (a replica checked before and changed since) refuse them and
// leave the working database and every folder as they were; opening one at
// start-up or switching to it never crashes or hangs, opens only an intact
// notes table, and says once which objects of another program the file holds.
#include "MainFrameTestSupport.h"
#include "app/AppContext.h"
#include "store/MyDataProvider.h"
#include "support/HostileDatabases.h"
#include "ui/mainframe/MainFrame.h"
#include "unit/SyncTestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

namespace
{
class HostileFilesTest : public MainFrameTest
{
protected:
    // A replica written by the program, changed by the case, in a folder of its own.
    wxString MakeHostileFile(const HostileDatabases::Case& c, const wxString& folder)
    {
        EXPECT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        const wxString path = SyncTest::WriteReplica(
            folder, "other", SyncTest::MakeInfo(SyncTest::kDeviceA, {{SyncTest::kDeviceA, 4}}));
        EXPECT_EQ(HostileDatabases::Apply(path, "", SyncTest::kDeviceA, c), "");
        return path;
    }

    static void MakeWorkingDatabase(const wxString& path)
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
        ASSERT_GT(store.AddNote(0, -1, "Current", "current text", 1), 0);
    }

    static int CountContaining(const TestSupport::LogCapture& log, const wxString& fragment)
    {
        int count = 0;
        for (const wxString& message : log.Messages())
            count += message.Contains(fragment) ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F(HostileFilesTest, NoHostileFileIsRestoredOrAdoptedAndNothingChanges)
{
    MakeWorkingDatabase(GetAppContext().databasePath);
    CreateFrame();
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());
    HostileDatabases::ScopedLowStepLimit limit;
    int n = 0;
    for (const HostileDatabases::Case& c : HostileDatabases::Cases())
    {
        SCOPED_TRACE(c.name);
        const wxString folder = m_dir.File(wxString::Format("incoming %d", ++n));
        const wxString path = MakeHostileFile(c, folder);
        const auto incoming = HostileDatabases::FolderContent(folder);
        const FileIdentity working = GetFileIdentityWithHash(GetAppContext().databasePath);

        TestSupport::LogCapture log;
        // As the restore wizard asks, with a backup first.
        EXPECT_FALSE(Door().RestoreDatabaseFile(path, true, nullptr, true, nullptr));
        if (*c.firstForeign)
            EXPECT_TRUE(log.Contains("The selected file is not used: it holds " +
                                     wxString::FromUTF8(c.firstForeign) +
                                     ", which Quillmark does not create."));
        else
            EXPECT_TRUE(log.Contains("The selected file could not be opened as a Quillmark database."));
        // As an adoption does, with the identity it verified.
        const FileIdentity expected = GetFileIdentityWithHash(path);
        EXPECT_FALSE(Door().RestoreDatabaseFile(path, false, &expected, false, nullptr));

        EXPECT_EQ(HostileDatabases::FolderContent(folder), incoming);
        EXPECT_EQ(GetFileIdentityWithHash(GetAppContext().databasePath), working);
        EXPECT_FALSE(wxFileName::DirExists(m_dir.File("backup"))) << "a backup was made for nothing";
        EXPECT_TRUE(m_frame->GetStore()->IsOpen());
        EXPECT_EQ(m_frame->GetStore()->GetKey(), "");
        EXPECT_TRUE(m_frame->GetStore()->GetForeignSchemaObjects().empty());
    }
}

TEST_F(HostileFilesTest, SwitchingToAHostileFileOpensOnlyAnIntactNotesTableAndSaysOnceWhatItHolds)
{
    const wxString original = GetAppContext().databasePath;
    MakeWorkingDatabase(original);
    CreateFrame();
    HostileDatabases::ScopedLowStepLimit limit;
    int n = 0;
    for (const HostileDatabases::Case& c : HostileDatabases::Cases())
    {
        SCOPED_TRACE(c.name);
        const wxString path = MakeHostileFile(c, m_dir.File(wxString::Format("picked %d", ++n)));
        const FileIdentity before = GetFileIdentityWithHash(path);
        TestSupport::LogCapture log;
        EXPECT_EQ(Door().SwitchDatabaseTo(path, 0), c.opens);
        if (!c.opens)
        {
            EXPECT_EQ(GetAppContext().databasePath, original);
            EXPECT_TRUE(m_frame->GetStore()->IsOpen());
            EXPECT_EQ(GetFileIdentityWithHash(path), before);
            continue;
        }
        ASSERT_EQ(GetAppContext().databasePath, path);
        const wxString found = "holds objects of another program: " + wxString::FromUTF8(c.firstForeign);
        EXPECT_EQ(CountContaining(log, found), 1);
        // Back and there again: the file was reported already.
        ASSERT_TRUE(Door().SwitchDatabaseTo(original, 0));
        ASSERT_TRUE(Door().SwitchDatabaseTo(path, 0));
        EXPECT_EQ(CountContaining(log, found), 1);
        ASSERT_TRUE(Door().SwitchDatabaseTo(original, 0));
    }
}

TEST_F(HostileFilesTest, StartingOnAHostileWorkingDatabaseNeverCrashesOrHangs)
{
    HostileDatabases::ScopedLowStepLimit limit;
    int n = 0;
    for (const HostileDatabases::Case& c : HostileDatabases::Cases())
    {
        SCOPED_TRACE(c.name);
        const wxString path = MakeHostileFile(c, m_dir.File(wxString::Format("start %d", ++n)));
        GetAppContext().databasePath = path;
        const FileIdentity before = GetFileIdentityWithHash(path);
        TestSupport::LogCapture log;
        CreateFrame();
        ASSERT_TRUE(m_frame);
        EXPECT_EQ(m_frame->GetStore()->IsOpen(), c.opens);
        if (c.opens)
            EXPECT_EQ(CountContaining(log, "holds objects of another program: " +
                                               wxString::FromUTF8(c.firstForeign)),
                      1);
        else
            EXPECT_EQ(GetFileIdentityWithHash(path), before);
        m_frame->ExitApplication(true);
        ASSERT_TRUE(WaitUntilGone());
    }
}
