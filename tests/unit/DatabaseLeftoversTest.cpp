// What the start-up cleanup leaves after a whole-file operation on the
// working database was killed at each of its steps.
#include "StoreTestSupport.h"

#include "store/DatabaseLeftovers.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

using StoreTest::kFixturePassword;
using StoreTest::U;
using TestSupport::TempDir;

namespace
{
std::set<wxString> FilesIn(const wxString& folder)
{
    std::set<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.insert(name);
    return names;
}

// "ok" when the file opens with the key and passes the integrity check.
std::string CheckIntegrity(const wxString& path, const wxString& key)
{
    try
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
        wxSQLite3ResultSet rs = db.ExecuteQuery("PRAGMA integrity_check");
        return rs.NextRow() ? std::string(rs.GetString(0).utf8_str()) : "no answer";
    }
    catch (const wxSQLite3Exception& e)
    {
        return std::string(e.GetMessage().utf8_str());
    }
}

enum class Operation
{
    SetPassword,
    RemovePassword,
    ChangePassword,
    Compact,
    Restore, // a backup copied beside the working file and swapped in
};

const char* Name(Operation op)
{
    switch (op)
    {
    case Operation::SetPassword:
        return "set password";
    case Operation::RemovePassword:
        return "remove password";
    case Operation::ChangePassword:
        return "change password";
    case Operation::Compact:
        return "compact";
    case Operation::Restore:
        return "restore";
    }
    return "";
}

// A working database with notes, in a folder of its own; the backup of the
// restore lies in a sub-folder with other notes.
struct Working
{
    explicit Working(Operation op) : operation(op), dir(true)
    {
        const bool encrypted = op == Operation::RemovePassword || op == Operation::ChangePassword;
        const wxString fixture = encrypted ? "store-encrypted.db" : "store-plain.db";
        path = TestSupport::CopyFixture(fixture, dir.Path());
        oldKey = encrypted ? U(kFixturePassword) : wxString();
        switch (op)
        {
        case Operation::SetPassword:
            newKey = "new secret";
            break;
        case Operation::ChangePassword:
            newKey = "other secret";
            break;
        case Operation::RemovePassword:
            break;
        default:
            newKey = oldKey;
        }
        oldDump = StoreTest::DumpFile(path, oldKey);
        newDump = oldDump;
        if (op == Operation::Restore)
        {
            wxFileName::Mkdir(dir.File("backup"));
            backup = dir.File("backup/notes backup.db");
            MyDataProvider other;
            if (other.OpenDatabase(backup, wxString(), true, false) != OpenConnectionOk ||
                other.AddNote(0, -1, "only in the backup", "text", 1) <= 0)
                std::abort();
            other.CloseConnection();
            newDump = StoreTest::DumpFile(backup, wxString());
        }
    }

    // Runs the operation; the hook decides at each step.
    void Run(MyDataProvider& store, const std::function<bool(ReplaceStep)>& hook) const
    {
        store.SetReplaceStepHook(hook);
        switch (operation)
        {
        case Operation::SetPassword:
        case Operation::RemovePassword:
        case Operation::ChangePassword:
            store.ReKey(newKey);
            break;
        case Operation::Compact:
            store.CompactDatabase();
            break;
        case Operation::Restore:
        {
            ScopedTempFile copy(path + ".tmp");
            const FileIdentity source = GetFileIdentityWithHash(backup);
            if (!hook(ReplaceStep::CopyMade) || !CopyFileIfUnchanged(backup, copy.GetPath(), source) ||
                !hook(ReplaceStep::Prepared))
                return;
            store.ReplaceDatabaseFile(copy.GetPath(), wxString(), GetFileIdentityWithHash(path));
            break;
        }
        }
    }

    Operation operation;
    TempDir dir;
    wxString path;
    wxString backup;
    wxString oldKey;
    wxString newKey;
    std::string oldDump;
    std::string newDump;
};
} // namespace

TEST(DatabaseLeftovers, StartUpAfterAKillAtEachStepLeavesOnlyTheWorkingFile)
{
    struct Step
    {
        ReplaceStep killAt;
        bool failReopen; // the reopen of the new file fails, so the copy goes back
        bool replaced;   // the working file then holds the new file
    };
    const Step steps[] = {
        {ReplaceStep::CopyMade, false, false},     {ReplaceStep::Prepared, false, false},
        {ReplaceStep::CopyRollback, false, false}, {ReplaceStep::Close, false, false},
        {ReplaceStep::Move, false, false},         {ReplaceStep::Reopen, false, true},
        {ReplaceStep::Restore, true, false},       {ReplaceStep::RecoverOpen, true, false},
    };
    const Operation operations[] = {Operation::SetPassword, Operation::RemovePassword,
                                    Operation::ChangePassword, Operation::Compact, Operation::Restore};
    for (const Operation op : operations)
        for (const Step& step : steps)
        {
            SCOPED_TRACE(testing::Message()
                         << Name(op) << ", killed at step " << static_cast<int>(step.killAt));
            const Working w(op);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                wxLog::EnableLogging(false);
                MyDataProvider store;
                if (store.OpenDatabase(w.path, w.oldKey, false, false) != OpenConnectionOk)
                    _exit(3);
                w.Run(store,
                      [&step](ReplaceStep s)
                      {
                          if (s == step.killAt)
                              raise(SIGKILL);
                          return !(step.failReopen && s == ReplaceStep::Reopen);
                      });
                _exit(0); // the step was never reached
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the step was never reached: " << status;

            const std::set<wxString> before = FilesIn(w.dir.Path());
            TestSupport::LogCapture log;
            const LeftoverCleanup cleanup = CleanUpDatabaseLeftovers(w.path);
            const std::set<wxString> after = FilesIn(w.dir.Path());

            // Nothing but the working file: no copy, plain or encrypted, and no companion.
            EXPECT_EQ(after, std::set<wxString>{wxFileName(w.path).GetFullName()});
            EXPECT_TRUE(cleanup.kept.empty());
            const wxString key = step.replaced ? w.newKey : w.oldKey;
            EXPECT_EQ(CheckIntegrity(w.path, key), "ok");
            EXPECT_EQ(StoreTest::DumpFile(w.path, key), step.replaced ? w.newDump : w.oldDump);
            for (const wxString& name : before)
            {
                if (!after.count(name))
                {
                    EXPECT_TRUE(log.Contains(name)) << name << " was removed without a word";
                }
            }

            MyDataProvider reopened;
            EXPECT_EQ(reopened.OpenDatabase(w.path, key, false, true), OpenConnectionOk);
        }
}

TEST(DatabaseLeftovers, ACopyIsKeptWhenTheWorkingFileIsNeitherSide)
{
    TempDir dir;
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    const wxString copy = path + ".rollbackAb12Cd";
    ASSERT_TRUE(wxCopyFile(path, copy));
    ReplacementRecord record;
    record.copyName = wxFileName(copy).GetFullName();
    record.prior = GetFileIdentity(path);
    record.prior.fileIndex += 1; // another file than the one in place now
    ASSERT_TRUE(WriteReplacementRecord(path, record));
    ASSERT_TRUE(TestSupport::WriteBinary(path + ".tmpXy34Zw", "leftover"));

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        TestSupport::LogCapture log;
        const LeftoverCleanup cleanup = CleanUpDatabaseLeftovers(path);
        ASSERT_EQ(cleanup.kept.size(), 1u);
        EXPECT_EQ(cleanup.kept[0], copy);
        EXPECT_EQ(GetFileIdentity(copy).kind, 2);
        EXPECT_EQ(GetFileIdentity(path + ".tmpXy34Zw").kind, 1);
        if (start == 0)
        {
            EXPECT_TRUE(log.Contains(copy)) << "the kept copy is not named";
        }
    }

    // A record that cannot be read spares every rollback copy.
    ASSERT_TRUE(TestSupport::WriteBinary(ReplacementRecordPath(path), "garbage"));
    TestSupport::LogCapture log;
    const LeftoverCleanup cleanup = CleanUpDatabaseLeftovers(path);
    EXPECT_EQ(GetFileIdentity(copy).kind, 2);
    EXPECT_TRUE(cleanup.removed.empty());
}

TEST(DatabaseLeftovers, OnlyTheNamesOfOurOwnCopiesAreLeftovers)
{
    struct Case
    {
        const char* name;
        bool leftover;
    };
    const Case cases[] = {
        {"notes.db.tmpAb12Cd", true},
        {"notes.db.tmpAb12Cd-journal", true},
        {"notes.db.compactAb12Cd", true},
        {"notes.db.compactAb12Cd.tmpXy34Zw", true},
        {"notes.db.compactAb12Cd.tmpXy34Zw-journal", true},
        {"notes.db.rollbackAb12Cd", true},
        {"notes.db.syncAb12Cd-wal", true},
        {"notes.db.replacingAb12Cd", true},
        {"notes.db", false},
        {"notes.db-journal", false},
        {"notes.db.replacing", false},
        {"notes.db.tmp", false},
        {"notes.db.tmpAb12C", false},
        {"notes.db.tmpAb1-Cd", false},
        {"notes.db.tmpAb12Cd.bak", false},
        {"notes.db.tmpAb12Cd.tmp", false},
        {"notes.db.backup", false},
        {"notes.dbAb12Cd", false},
        {"other.db.tmpAb12Cd", false},
        {"notes.db.old.tmpAb12Cd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDatabaseLeftoverName("notes.db", c.name), c.leftover) << c.name;
}
