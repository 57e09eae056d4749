/*
 * Tests the operations that copy or swap the whole database file: backup, compaction, key change
 * and replacement by another file. Content is compared through dumps and file state through
 * FileIdentity values. A step hook on the provider makes a replacement fail or die at a chosen
 * point; the tests then check which content lies at the working path, whether the store is open
 * and whether a rollback is pending. A replacement runs through CopyRollback, Close, Move and
 * Reopen, and after a failed reopen through Restore and RecoverOpen.
 */
#include "StoreTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>

using StoreTest::DumpFile;
using StoreTest::kFixturePassword;
using StoreTest::Store;
using StoreTest::U;
using TestSupport::TempDir;

namespace
{

// Reads through the store's own connection, so it shows what the provider itself sees; DumpFile
// takes a path and key instead.
std::string Dump(MyDataProvider& store)
{
    return StoreTest::DumpDatabase(*store.GetConnection());
}

// A provider open on a copy of the plain fixture, and a second database
// file (the replacement) with different content.
struct Replacement
{
    // Aborts on a failed setup because the ASSERT macros return from the function and cannot be
    // used in a constructor. Both dumps are taken here, before a test touches either file.
    Replacement() : dir(true)
    {
        path = TestSupport::CopyFixture("store-plain.db", dir.Path());
        if (store.OpenDatabase(path, wxString(), false, false) != OpenConnectionOk)
            std::abort();
        oldDump = Dump(store);
        newFile = dir.File("incoming.db");
        if (!CreateDatabaseFile(newFile))
            std::abort();
        newDump = DumpFile(newFile, wxString());
    }

    // Declared before the store and so destroyed after it: the connection is gone before the
    // folder object is.
    TempDir dir;
    wxString path;
    wxString newFile;
    MyDataProvider store;
    std::string oldDump;
    std::string newDump;
};

// The working file opens on its own and holds exactly one of two contents.
std::string WhichContent(const wxString& path, const std::string& oldDump, const std::string& newDump)
{
    MyDataProvider check;
    if (check.OpenDatabase(path, wxString(), false, true) != OpenConnectionOk)
        return "unreadable";
    const std::string dump = Dump(check);
    // "other" would mean a mixture or an altered file, which none of the callers accepts. Telling
    // it apart from "unreadable" makes a failed check easier to place.
    return dump == oldDump ? "old" : dump == newDump ? "new" : "other";
}
} // namespace

TEST(MyDataProviderFile, BackupCopyOpensAndEqualsTheSource)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-encrypted.db", dir.Path());
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, U(kFixturePassword), false, false), OpenConnectionOk);
    const wxString target = dir.File("backup copy.db");
    FileIdentity written;
    ASSERT_TRUE(store.BackupDatabase(target, nullptr, &written));
    EXPECT_EQ(written, GetFileIdentityWithHash(target));
    EXPECT_EQ(DumpFile(target, U(kFixturePassword)), Dump(store));
    // Stronger than equal dumps: the bytes match too, so the copy is still encrypted and opens
    // with the same password.
    EXPECT_EQ(TestSupport::ReadBinary(target), TestSupport::ReadBinary(path));

    // An existing target is replaced unless the caller expects none there.
    FileIdentity missing;
    missing.kind = FileKind::Missing;
    EXPECT_FALSE(store.BackupDatabase(target, &missing));
    const FileIdentity current = GetFileIdentityWithHash(target);
    EXPECT_TRUE(store.BackupDatabase(target, &current));
    EXPECT_TRUE(store.BackupDatabase(dir.File("fresh.db"), &missing));

    // Never onto the working file, under any name.
    const std::string before = TestSupport::ReadBinary(path);
    EXPECT_FALSE(store.BackupDatabase(path));
    // A hard link is the same file under another path, so comparing path names alone would miss it
    // and the working file could be overwritten.
    ASSERT_EQ(::link(ToFsPath(path).c_str(), ToFsPath(dir.File("hard link.db")).c_str()), 0);
    EXPECT_FALSE(store.BackupDatabase(dir.File("hard link.db")));
    EXPECT_EQ(TestSupport::ReadBinary(path), before);
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files);
    EXPECT_EQ(files.size(), 4u); // working file, link, two backups: no temporary files left

    MyDataProvider closed;
    EXPECT_FALSE(closed.BackupDatabase(dir.File("never.db")));
}

TEST(MyDataProviderFile, CompactionKeepsEveryNoteAndShrinksTheFile)
{
    Store s(true, true);
    for (int i = 0; i < 300; ++i)
        s.Add(0, ("note " + std::to_string(i)).c_str(), -1, 1, std::string(2000, 'a' + i % 26).c_str());
    // Removes 100 of the 300 notes. SQLite normally keeps the freed pages in the file, which
    // leaves compaction something to shrink.
    StoreTest::ExecuteOwnWrite(s.provider, "DELETE FROM notes3 WHERE id % 3 = 0");
    const std::string dump = Dump(s.provider);
    const FileIdentity before = GetFileIdentityWithHash(s.path);

    // Starts with old text to prove that success clears the message.
    wxString error = "stale";
    DatabaseReplacement replacement;
    ASSERT_TRUE(s.provider.CompactDatabase(&error, &replacement));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(replacement.before, before);
    EXPECT_EQ(replacement.after, GetFileIdentityWithHash(s.path));
    EXPECT_LT(replacement.after.size, before.size);
    EXPECT_EQ(Dump(s.provider), dump);
    EXPECT_FALSE(s.provider.HasPendingRollback());
    EXPECT_GT(s.Add(0, "after compaction"), 0);

    // Another writer committed: refused before anything is touched.
    {
        // The inner scope closes this second connection before the identity is taken, so the value
        // describes the file after the foreign commit is finished.
        SqlCipherDatabase other;
        other.OpenWithKey(s.path, wxString(), WXSQLITE_OPEN_READWRITE);
        other.ExecuteUpdate("UPDATE notes3 SET pos=pos+1");
    }
    const FileIdentity changed = GetFileIdentityWithHash(s.path);
    EXPECT_FALSE(s.provider.CompactDatabase(&error));
    EXPECT_EQ(error, "The working database changed on disk. Reload it before compacting.");
    EXPECT_EQ(GetFileIdentityWithHash(s.path), changed);

    MyDataProvider closed;
    EXPECT_FALSE(closed.CompactDatabase(&error));
    EXPECT_EQ(error, "The database is not open.");
}

TEST(MyDataProviderFile, ReKeyBothWaysKeepsIdsCounterAndImages)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, wxString(), false, false), OpenConnectionOk);
    const std::string dump = Dump(store);
    // The fixture's notes have ids 1 to 4 but its counter stands at 5. A key change that rebuilt
    // the counter from the rows would hand out 5 next; the check after the loop wants 6.
    ASSERT_NE(dump.find("seq=5"), std::string::npos);

    // Same key: nothing written.
    const FileIdentity untouched = GetFileIdentityWithHash(path);
    EXPECT_TRUE(store.ReKey(wxString()));
    EXPECT_EQ(GetFileIdentityWithHash(path), untouched);

    struct Step
    {
        const char* from;
        const char* to;
    };
    // The steps form a chain, plain to encrypted, one key to another, and back to plain, so each
    // "from" must equal the "to" before it.
    const Step steps[] = {{"", kFixturePassword},
                          {kFixturePassword, "second \xF0\x9F\x94\x91 key"},
                          {"second \xF0\x9F\x94\x91 key", ""}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.to);
        ASSERT_TRUE(store.ReKey(U(step.to)));
        EXPECT_EQ(store.GetKey(), U(step.to));
        EXPECT_EQ(Dump(store), dump);
        EXPECT_EQ(DumpFile(path, U(step.to)), dump);
        MyDataProvider other;
        // The previous key must stop working. In the last step this also shows that a password
        // given for an unencrypted file counts as a wrong key.
        EXPECT_EQ(other.OpenDatabase(path, U(step.from), false, false), OpenConnectionWrongKey);
        EXPECT_EQ(other.OpenDatabase(path, U(step.to), false, true), OpenConnectionOk);
        // A lost index would change no query result, so it is looked up by name.
        EXPECT_EQ(other.GetConnection()->ExecuteScalar(
                      "SELECT count(*) FROM sqlite_master WHERE name='idx_notes3_parent_position'"),
                  1);
    }
    // The counter survived: ids are never reused.
    EXPECT_EQ(store.AddNote(0, -1, "next", "", 1), 6);
    // An unencrypted result starts with SQLite's plain header.
    EXPECT_EQ(TestSupport::ReadBinary(path).substr(0, 15), "SQLite format 3");

    MyDataProvider closed;
    EXPECT_FALSE(closed.ReKey("x"));
}

TEST(MyDataProviderFile, ReplacementRefusesTheWorkingFileItself)
{
    Replacement r;
    const FileIdentity expected = GetFileIdentityWithHash(r.path);
    EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.path, wxString(), expected));
    EXPECT_TRUE(r.store.IsOpen());
    // An expectation that was never filled in must not match the working file. The refusals up to
    // here happen before the store is closed or a rollback is prepared.
    FileIdentity notAFile;
    EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.newFile, wxString(), notAFile));
    EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.dir.File("missing.db"), wxString(), expected));
    EXPECT_TRUE(r.store.IsOpen());
    EXPECT_FALSE(r.store.HasPendingRollback());

    FileIdentity out;
    // The identity taken at the start is still accepted, which shows that the refused calls left
    // the working file as it was.
    ASSERT_TRUE(r.store.ReplaceDatabaseFile(r.newFile, wxString(), expected, &out));
    EXPECT_EQ(out, GetFileIdentityWithHash(r.path));
    EXPECT_EQ(Dump(r.store), r.newDump);
    // The store must take the new file as its own state; otherwise its own replacement would look
    // like a change from outside.
    EXPECT_FALSE(r.store.IsDatabaseChanged());
    wxArrayString files;
    wxDir::GetAllFiles(r.dir.Path(), &files);
    EXPECT_EQ(files.size(), 1u); // the rollback copy is gone
}

TEST(MyDataProviderFile, FailureAtEachStepLeavesTheOldFileOpen)
{
    const ReplaceStep steps[] = {ReplaceStep::CopyRollback, ReplaceStep::Close, ReplaceStep::Move,
                                 ReplaceStep::Reopen};
    for (ReplaceStep failing : steps)
    {
        SCOPED_TRACE(static_cast<int>(failing));
        Replacement r;
        // A hook that returns false makes that step fail. Restore and RecoverOpen are let through,
        // so recovery can finish inside the same call and nothing stays pending.
        r.store.SetReplaceStepHook([failing](ReplaceStep step) { return step != failing; });
        EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.newFile, wxString(), GetFileIdentityWithHash(r.path)));
        EXPECT_TRUE(r.store.IsOpen());
        EXPECT_FALSE(r.store.HasPendingRollback());
        EXPECT_FALSE(r.store.IsDatabaseChanged());
        EXPECT_EQ(Dump(r.store), r.oldDump);
        EXPECT_TRUE(r.store.GetPendingRollbackFile().empty());
        // Reading alone would not show whether the reopened connection can still write.
        EXPECT_GT(r.store.AddNote(0, -1, "still writable", "", 1), 0);
        wxArrayString files;
        wxDir::GetAllFiles(r.dir.Path(), &files);
        // The working file, and the new file unless it was moved in and back.
        EXPECT_EQ(files.size(), failing == ReplaceStep::Reopen ? 1u : 2u);
    }
}

TEST(MyDataProviderFile, NewFileThatWillNotOpenIsMovedBack)
{
    Replacement r;
    const FileIdentity expected = GetFileIdentityWithHash(r.path);
    // Here the reopen fails for a real reason and not through the hook. The key must go back
    // together with the file, hence the check for the empty key.
    EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.newFile, "wrong key", expected));
    EXPECT_TRUE(r.store.IsOpen());
    EXPECT_EQ(r.store.GetKey(), "");
    EXPECT_FALSE(r.store.IsDatabaseChanged());
    EXPECT_EQ(Dump(r.store), r.oldDump);
}

TEST(MyDataProviderFile, FailedRecoveryKeepsTheCopyUntilARetry)
{
    struct Case
    {
        ReplaceStep second; // fails after the reopen of the new file failed
        const char* inPlace;
    };
    // When Restore fails, the new file has not been moved away yet, so "new" is in place. When
    // RecoverOpen fails, the old file is already back and only opening it failed, so "old" is.
    const Case cases[] = {{ReplaceStep::Restore, "new"}, {ReplaceStep::RecoverOpen, "old"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inPlace);
        Replacement r;
        r.store.SetReplaceStepHook([&c](ReplaceStep step)
                                   { return step != ReplaceStep::Reopen && step != c.second; });
        EXPECT_FALSE(r.store.ReplaceDatabaseFile(r.newFile, wxString(), GetFileIdentityWithHash(r.path)));
        EXPECT_FALSE(r.store.IsOpen());
        ASSERT_TRUE(r.store.HasPendingRollback());
        // While a rollback is pending an ordinary open is refused, since a retry may still replace
        // the file at this path.
        EXPECT_EQ(r.store.OpenDatabase(r.path, wxString(), false, false), OpenConnectionFailed);
        const wxString copy = r.store.GetPendingRollbackFile();
        // Only a failed Restore requires a separate copy of the old content; in the other case
        // that content is already at the working path.
        if (c.second == ReplaceStep::Restore)
        {
            ASSERT_FALSE(copy.empty());
            EXPECT_EQ(DumpFile(copy, wxString()), r.oldDump);
        }
        EXPECT_EQ(WhichContent(r.path, r.oldDump, r.newDump), c.inPlace);
        // The hook still fails the same step, so this retry fails too and must keep the rollback
        // pending. Once the hook is cleared, the next call succeeds.
        EXPECT_FALSE(r.store.RecoverConnection());

        r.store.SetReplaceStepHook(nullptr);
        ASSERT_TRUE(r.store.RecoverConnection());
        EXPECT_FALSE(r.store.HasPendingRollback());
        EXPECT_EQ(Dump(r.store), r.oldDump);
        EXPECT_FALSE(r.store.IsDatabaseChanged());
        EXPECT_TRUE(r.store.GetPendingRollbackFile().empty());
    }
}

TEST(MyDataProviderFile, KilledAtEachStepLeavesOneWholeFile)
{
    struct Case
    {
        ReplaceStep killAt;
        bool failReopen; // make the first reopen fail so that recovery runs
        const char* inPlace;
    };
    // The hook runs before the work of its step. A kill at Move therefore finds the old file and a
    // kill at Reopen the new one. The last two steps are reached only when the reopen has failed.
    const Case cases[] = {
        {ReplaceStep::CopyRollback, false, "old"}, {ReplaceStep::Close, false, "old"},
        {ReplaceStep::Move, false, "old"},         {ReplaceStep::Reopen, false, "new"},
        {ReplaceStep::Restore, true, "new"},       {ReplaceStep::RecoverOpen, true, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.killAt));
        Replacement r;
        r.store.CloseConnection();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child opens its own connection; none crosses the fork.
            MyDataProvider writer;
            if (writer.OpenDatabase(r.path, wxString(), false, false) != OpenConnectionOk)
                _exit(3);
            writer.SetReplaceStepHook(
                [&c](ReplaceStep step)
                {
                    // SIGKILL cannot be caught, so no destructor or cleanup code runs in the
                    // child.
                    if (step == c.killAt)
                        raise(SIGKILL);
                    return !(c.failReopen && step == ReplaceStep::Reopen);
                });
            writer.ReplaceDatabaseFile(r.newFile, wxString(), GetFileIdentityWithHash(r.path));
            // Reached only if the kill did not happen, which the parent notices because the child
            // then ends without a signal.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Opens the working path with a fresh provider and no recovery call: the file must be
        // whole as the dead process left it.
        EXPECT_EQ(WhichContent(r.path, r.oldDump, r.newDump), c.inPlace);
    }
}
