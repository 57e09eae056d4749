// What the start-up cleanup leaves after an operation that writes files was
// killed at each of its steps, and what it never touches.
#include "StoreTestSupport.h"
#include "SyncTestSupport.h"

#include "common/begutils.h"
#include "common/TemporaryFiles.h"
#include "platform/PosixFiles.h"
#include "store/DatabaseLeftovers.h"
#include "store/DatabaseLock.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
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
// Every file below folder (hidden ones too) by its path relative to folder.
std::map<wxString, std::string> FilesBelow(const wxString& folder, const wxString& prefix = wxString(),
                                           const wxString& skip = wxString())
{
    std::map<wxString, std::string> files;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        files[prefix + name] = TestSupport::ReadBinary(folder + "/" + name);
    // The search for folders starts anew after the files. The skipped name is not passed on, so it
    // applies to the top level only and a deeper folder of the same name is still read.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        if (name != skip)
            for (const auto& [path, content] : FilesBelow(folder + "/" + name, prefix + name + "/"))
                files[path] = content;
    return files;
}

// "ok" when the file opens with the key and passes the integrity check.
std::string CheckIntegrity(const wxString& path, const wxString& key)
{
    try
    {
        SqlCipherDatabase db;
        // Opened read-only, so the check cannot repair or change the file it judges.
        db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
        wxSQLite3ResultSet rs = db.ExecuteQuery("PRAGMA integrity_check");
        return rs.NextRow() ? std::string(rs.GetString(0).utf8_str()) : "no answer";
    }
    catch (const wxSQLite3Exception& e)
    {
        return std::string(e.GetMessage().utf8_str());
    }
}

// The cleanup of a start: the journal first, then the database's own under its lock.
LeftoverCleanup StartUpCleanup(const wxString& databasePath)
{
    TemporaryFiles::RemoveAbandoned();
    const std::unique_ptr<DatabaseLock> lock = DatabaseLock::TryLock(databasePath);
    EXPECT_TRUE(lock);
    // The lock is released on return, so a test can open the database or run the cleanup again
    // straight afterwards. If the lock cannot be had, the test fails but goes on with an empty
    // result.
    return lock ? CleanUpDatabaseLeftovers(*lock) : LeftoverCleanup{};
}

// The order counts: everything up to Restore swaps a new file in for the working database, and the
// kill test picks those out with a comparison against Restore.
enum class Operation
{
    SetPassword,
    RemovePassword,
    ChangePassword,
    Compact,
    Restore, // a backup copied beside the working file and swapped in
    Backup,
    Export,  // text export of the encrypted database
    Publish, // the replica of this computer written into the shared folder
    Switch,  // a copy of the working database made as the database switched to
    Configuration,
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
    case Operation::Backup:
        return "backup";
    case Operation::Export:
        return "export";
    case Operation::Publish:
        return "publish";
    case Operation::Switch:
        return "switch";
    case Operation::Configuration:
        return "configuration";
    }
    return "";
}

// Counts the steps of a run: every temporary file made, every rename and
// every step of a whole-file replacement; the child is killed at one of them.
int g_killAt = 0;
// Each child gets its own copy of these counters at the fork. The hooks that count are set in the
// child only, so the parent's values stay zero and each run starts from the first step.
int g_steps = 0;
int g_reopenAt = 0; // the step of the reopen after the move
void Step()
{
    // SIGKILL cannot be caught and runs no destructors, so the files stay as they are at this
    // step. The count starts at 1, so a g_killAt of 0 never kills.
    if (++g_steps == g_killAt)
        raise(SIGKILL);
}
// The rename hook passes a path, which counting does not need.
void RenameStep(const std::string&)
{
    Step();
}

// A working database with notes in a folder under a non-ASCII name, with a
// backup folder, a shared folder, an export folder and a data folder beside it.
struct Working
{
    explicit Working(Operation op) : operation(op), dir(true)
    {
        // Removing or changing a password needs an encrypted database to start from. Export and
        // publish use one too, so their temporary files are also tried with a key.
        const bool encrypted = op == Operation::RemovePassword || op == Operation::ChangePassword ||
                               op == Operation::Export || op == Operation::Publish;
        const wxString fixture = encrypted ? "store-encrypted.db" : "store-plain.db";
        path = TestSupport::CopyFixture(fixture, dir.Path());
        for (const char* folder : {"backup", "shared", "export", "data", "other"})
            wxFileName::Mkdir(dir.File(folder));
        // The journal folder is a process-wide setting. It is set before the fork, so the child
        // records its temporary files where the parent's cleanup will look.
        TemporaryFiles::SetJournalFolder(dir.File("data/temporary-files"));
        target = TargetPath();
        // The old key opens the database before the operation and the new one after it. Both are
        // equal unless the operation changes the password, and an empty key means no encryption.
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
            // The new key stays empty, which is what removing the password asks for.
            break;
        default:
            newKey = oldKey;
        }
        // The fixture's content, read once (opening an encrypted file is slow on purpose).
        static std::map<wxString, std::string> dumps;
        // The dump is cached by fixture name for the whole process, because a new Working is made
        // for each step killed.
        if (!dumps.count(fixture))
            dumps[fixture] = StoreTest::DumpFile(path, oldKey);
        oldDump = dumps[fixture];
        newDump = oldDump;
        if (op == Operation::Restore)
        {
            // The backup to restore is a separate database with one extra note. Its dump therefore
            // differs from the old one, and the test can accept either but nothing in between.
            MyDataProvider other;
            if (other.OpenDatabase(target, wxString(), true, false) != OpenConnectionOk ||
                other.AddNote(0, -1, "only in the backup", "text", 1) <= 0)
                std::abort();
            other.CloseConnection();
            newDump = StoreTest::DumpFile(target, wxString());
        }
        // An older file is in place first, so a killed write can be told from one that never
        // began.
        if (op == Operation::Configuration)
            TestSupport::WriteBinary(target, "[Options]\nConfigOK=1\nold=1\n");
    }
    // The folder goes away with this object, so the global setting must not keep pointing to it.
    ~Working() { TemporaryFiles::SetJournalFolder(wxString()); }

    wxString TargetPath() const
    {
        switch (operation)
        {
        case Operation::Restore:
            return dir.File("backup/notes backup 2026-12-27.db");
        case Operation::Backup:
            return dir.File("backup/notes backup 2026-12-27 10.00.db");
        case Operation::Export:
            return dir.File("export/export.txt");
        case Operation::Publish:
            return JoinSyncPath(dir.File("shared"), "notes.host." + SyncTest::kDeviceA + ".db");
        case Operation::Switch:
            return dir.File("other/notes.db");
        case Operation::Configuration:
            return dir.File("data/quillmark3.cfg");
        // These operations rewrite the working database itself and have no second file to inspect.
        default:
            return wxString();
        }
    }

    // Runs the operation; the hook decides at each replacement step.
    void Run(MyDataProvider& store, bool failReopen) const
    {
        // The hook runs at each step of a file swap, and returning false makes that step fail.
        // With failReopen set, only the reopen after the move fails, which sends the store down
        // its rollback path.
        store.SetReplaceStepHook(
            [failReopen](ReplaceStep s)
            {
                Step();
                // Step() has already counted this one, so g_steps is the number of the reopen
                // itself. The parent starts the second round one step after it.
                if (s == ReplaceStep::Reopen)
                    g_reopenAt = g_steps;
                return !(failReopen && s == ReplaceStep::Reopen);
            });
        // Backup, publish and switch have no target yet, so this identity records that nothing is
        // there. They hand it on as the expected state, and a file appearing meanwhile is not to
        // be overwritten.
        const FileIdentity missing = GetFileIdentityWithHash(target);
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
            // The temporary file is made for the working path and not for the backup, so it lies
            // beside the file it will replace.
            ScopedTempFile copy(path);
            const FileIdentity source = GetFileIdentityWithHash(target);
            if (!CopyFileIfUnchanged(target, copy.GetPath(), source))
                return;
            // An extra step of the test's own, so the child is also killed with a finished copy
            // that no swap has taken over yet.
            Step();
            store.ReplaceDatabaseFile(copy.GetPath(), wxString(), GetFileIdentityWithHash(path));
            break;
        }
        case Operation::Backup:
            store.BackupDatabase(target, &missing);
            break;
        case Operation::Export:
            store.ExportDBtoSingleTXTFile(target, 0);
            break;
        case Operation::Publish:
            WriteReplicaFile(target,
                             SyncTest::MakeInfo(SyncTest::kDeviceA, {{SyncTest::kDeviceA, 1}}, oldKey),
                             missing, [&store](const wxString& temp) { return store.BackupDatabase(temp); });
            break;
        case Operation::Switch:
        {
            ScopedTempFile temporary(target);
            // The copy is moved to its final name only after the backup succeeded. Otherwise the
            // temporary file is all there is, and the target stays absent.
            if (store.BackupDatabase(temporary.GetPath()))
                ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing);
            break;
        }
        case Operation::Configuration:
        {
            const std::string text = "[Options]\nConfigOK=1\nnew=1\n";
            WriteFileReplacing(target, text.data(), text.size(), 0600);
            // The guard copy is made only after the new file is in place. That is why a .bak, when
            // there is one, can hold nothing but the new text.
            CopyBakFile(target, true);
            break;
        }
        }
    }

    // What a complete or absent result looks like.
    void ExpectWholeTarget() const
    {
        // A missing target is a valid result of a kill. The restore source is left out because the
        // operation only reads it.
        if (target.empty() || operation == Operation::Restore || !wxFileExists(target))
            return;
        const std::string content = TestSupport::ReadBinary(target);
        switch (operation)
        {
        case Operation::Export:
        {
            // The closing line of an export is 31 times "=-" and one "-=", 64 characters, written
            // twice and ended by CR LF: 130 bytes. A file cut off anywhere lacks it.
            std::string half;
            for (int i = 0; i < 31; ++i)
                half += "=-";
            half += "-=";
            const std::string end = half + half + "\r\n";
            // The smaller of the two lengths is used so that a file shorter than the end line
            // fails the comparison and does not make the position wrap around.
            EXPECT_EQ(content.substr(content.size() - std::min(content.size(), end.size())), end);
            break;
        }
        case Operation::Configuration:
            // Old or new text are both fine, a mixture or a part is not. The kill may come before
            // or after the rename.
            EXPECT_TRUE(content == "[Options]\nConfigOK=1\nold=1\n" ||
                        content == "[Options]\nConfigOK=1\nnew=1\n")
                << content;
            if (wxFileExists(target + ".bak"))
            {
                EXPECT_EQ(TestSupport::ReadBinary(target + ".bak"), "[Options]\nConfigOK=1\nnew=1\n");
            }
            break;
        default:
            // Backup, publish and switch copy the database without changing its key, so the old
            // key must open the result.
            EXPECT_EQ(CheckIntegrity(target, oldKey), "ok");
        }
    }

    // The operation and the folder must be declared before the other members: the constructor's
    // later steps and TargetPath() read both.
    Operation operation;
    TempDir dir;
    wxString path;
    wxString target;
    wxString oldKey;
    wxString newKey;
    std::string oldDump;
    std::string newDump;
};
} // namespace

// Each operation runs in a forked child that is killed at step 1, then in a fresh setup at step 2,
// and so on until a run ends by itself. After each run the parent does what the next start would
// do and checks what is left on disk.
TEST(DatabaseLeftovers, StartUpAfterAKillAtEachStepLeavesNoTemporaryFileAnywhere)
{
    const Operation operations[] = {
        Operation::SetPassword, Operation::RemovePassword, Operation::ChangePassword, Operation::Compact,
        Operation::Restore,     Operation::Backup,         Operation::Export,         Operation::Publish,
        Operation::Switch,      Operation::Configuration,
    };
    for (const Operation op : operations)
    {
        // With a failing reopen the steps up to the reopen are those of the
        // run without: only the later ones are killed again.
        int reopenAt = 0;
        for (const bool failReopen : {false, true})
        {
            // Relies on the order of the enum: set, remove and change password, compact and
            // restore are the five that swap the working file.
            const bool swaps = op <= Operation::Restore;
            if (failReopen && !swaps)
                continue;
            bool finished = false;
            // The second round begins after the reopen step found in the first. The bound of 80
            // only stops a run that would never finish, which the check after the loop then
            // reports.
            for (int killAt = failReopen ? reopenAt + 1 : 1; !finished && killAt < 80; ++killAt)
            {
                SCOPED_TRACE(testing::Message() << Name(op) << (failReopen ? ", reopen fails" : "")
                                                << ", killed at step " << killAt);
                // Each kill needs a fresh setup, since the previous one has already been changed
                // and cleaned up.
                const Working w(op);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                {
                    wxLog::EnableLogging(false);
                    g_killAt = killAt;
                    // The hooks are set after the setup is complete, so the copies and folders it
                    // made are not counted as steps.
                    TemporaryFiles::SetCreatedHookForTesting([](const wxString&) { Step(); });
                    PosixFiles::SetRenameHookForTesting(RenameStep);
                    MyDataProvider store;
                    // Exit code 3 is below 100 and is no signal, so a failed open is caught in the
                    // parent and not mistaken for a finished run.
                    if (store.OpenDatabase(w.path, w.oldKey, false, false) != OpenConnectionOk)
                        _exit(3);
                    w.Run(store, failReopen);
                    store.CloseConnection();
                    // The code reports two things: 100 says the run finished, and the rest is the
                    // reopen step. With killAt below 80 the sum stays under 179 and fits the 8
                    // bits of an exit status. _exit also runs no destructors, so the child leaves
                    // the folder it shares with the parent alone.
                    _exit(100 + g_reopenAt); // the step was never reached
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                if (WIFEXITED(status) && WEXITSTATUS(status) >= 100)
                {
                    finished = true;
                    reopenAt = WEXITSTATUS(status) - 100;
                    // Finishing at killAt 3 means that two steps were counted. Fewer would mean
                    // that the hooks were not reached and the test had proved nothing.
                    ASSERT_GT(killAt, 2) << "the operation made no temporary file";
                    ASSERT_TRUE(!swaps || reopenAt > 0) << "the swap never reached its reopen";
                }
                else
                {
                    // Anything else, such as a crash or the failed open, is an error and not one
                    // of the planned kills.
                    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
                }

                // The snapshot is taken after the kill and before the cleanup, so a difference
                // between the two maps is the cleanup's own work.
                const std::map<wxString, std::string> before = FilesBelow(w.dir.Path());
                TestSupport::LogCapture log;
                const LeftoverCleanup cleanup = StartUpCleanup(w.path);
                const std::map<wxString, std::string> after = FilesBelow(w.dir.Path());

                // No temporary file in any folder, no record, no journal entry.
                for (const auto& [name, content] : after)
                {
                    EXPECT_FALSE(TemporaryFiles::IsTemporaryName(wxFileName(name).GetFullName())) << name;
                    EXPECT_FALSE(name.EndsWith(".replacing")) << name;
                    EXPECT_FALSE(name.StartsWith("data/temporary-files/")) << name;
                }
                EXPECT_TRUE(cleanup.kept.empty());
                EXPECT_TRUE(cleanup.unreadableRecord.empty());
                EXPECT_TRUE(TemporaryFiles::ListKeptCopies().empty());
                // A file that disappears from the user's folders must be named in the log. Journal
                // entries are the program's own bookkeeping and may go silently.
                for (const auto& [name, content] : before)
                    if (!after.count(name) && !name.StartsWith("data/temporary-files/"))
                    {
                        EXPECT_TRUE(log.Contains(wxFileName(name).GetFullName()))
                            << name << " was removed without a word";
                    }

                // The working database whole, with the old or the new content.
                const wxString key =
                    w.newKey != w.oldKey && CheckIntegrity(w.path, w.newKey) == "ok" ? w.newKey : w.oldKey;
                // The new key is chosen only if it opens the file soundly, which means the swap
                // went through. Otherwise the old key must still work, so a kill during a password
                // change cannot lock the user out.
                EXPECT_EQ(CheckIntegrity(w.path, key), "ok");
                const std::string dump = StoreTest::DumpFile(w.path, key);
                if (w.newKey != w.oldKey)
                {
                    // Key and content must belong together: the old key with the new content, or
                    // the reverse, would be a mixed state.
                    EXPECT_EQ(dump, key == w.newKey ? w.newDump : w.oldDump);
                }
                else
                {
                    // For compact both dumps are the same text. For restore they differ by the
                    // extra note, and either whole database is accepted.
                    EXPECT_TRUE(dump == w.oldDump || dump == w.newDump);
                }
                w.ExpectWholeTarget();
                MyDataProvider reopened;
                EXPECT_EQ(reopened.OpenDatabase(w.path, key, false, true), OpenConnectionOk);
            }
            EXPECT_TRUE(finished) << Name(op) << " never ended";
        }
    }
}

// A name alone must never be a reason to delete. The cleanup may remove only what its journal or a
// replacement record identifies, and here neither vouches for these files.
TEST(DatabaseLeftovers, FilesOfTheUserWithLeftoverLikeNamesSurvive)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    TemporaryFiles::SetJournalFolder(dir.File("journal"));
    const wxString database = wxFileName(path).GetFullName();
    wxFileName::Mkdir(dir.File("backup"));
    // A real database of the user's under a name the old cleanup took for its own.
    ASSERT_TRUE(wxCopyFile(path, dir.File(database + ".rollbackMYCOPY")));
    // The list mixes names of several shapes, journal and WAL side files among them. Some look
    // just like current temporary files, but none has a journal entry.
    const char* const names[] = {
        ".syncedcopy",
        ".compactbackup",
        ".tmpABCDEF",
        ".tmpAb12Cd-journal",
        ".compactAb12Cd",
        ".rollbackAb12Cd",
        ".syncAb12Cd-wal",
        ".replacingAb12Cd",
        ".compactAb12Cd.tmpXy34Zw",
        ".quillmark-tmp-Ab12Cd",
        ".quillmark-tmp-Ab12Cd-journal",
    };
    // Each file holds its own suffix as content, so files that were swapped or overwritten would
    // show up in the comparison.
    for (const char* suffix : names)
        ASSERT_TRUE(TestSupport::WriteBinary(dir.File(database + suffix), std::string("mine ") + suffix));
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("backup/notes backup 2026-12-27.db.tmpAb12Cd"), "mine"));
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("backup/notes backup.db.quillmark-tmp-Xy34Zw"), "mine"));

    // A journal entry of a process that ended, naming a file that is no
    // longer the one it made: another file was put at that path since.
    wxString listed;
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child makes a genuine temporary file and leaves its path in another file, since
            // it dies before it could return anything. The kill leaves the journal entry behind.
            ScopedTempFile temp(dir.File("backup/notes backup.db"));
            TestSupport::WriteBinary(dir.File("listed"), std::string(temp.GetPath().utf8_str()));
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        listed = wxString::FromUTF8(TestSupport::ReadBinary(dir.File("listed")));
        // The helper file is removed before the snapshot, so only files meant to survive are
        // compared.
        ASSERT_TRUE(wxRemoveFile(dir.File("listed")));
        ASSERT_TRUE(wxRemoveFile(listed));
        ASSERT_TRUE(TestSupport::WriteBinary(listed, "mine now"));
    }

    // The journal is left out because the cleanup may drop the stale entry there. All other
    // folders must stay exactly as they are.
    const std::map<wxString, std::string> before = FilesBelow(dir.Path(), wxString(), "journal");
    // A second start must do no more than the first, also once the stale entry has been dealt
    // with.
    for (int start = 0; start < 2; ++start)
    {
        const LeftoverCleanup cleanup = StartUpCleanup(path);
        EXPECT_TRUE(cleanup.removed.empty());
    }
    std::map<wxString, std::string> after = FilesBelow(dir.Path(), wxString(), "journal");
    // Taking the lock creates this file beside the database, so it is taken out before the counts
    // are compared.
    after.erase("." + database + ".quillmark-lock");
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, content] : before)
    {
        ASSERT_TRUE(after.count(name)) << name << " was removed";
        // Compared as a plain condition, so a failure does not print a whole binary database.
        EXPECT_TRUE(after.at(name) == content) << name << " was changed";
    }
    EXPECT_EQ(CheckIntegrity(dir.File(database + ".rollbackMYCOPY"), wxString()), "ok");
    TemporaryFiles::SetJournalFolder(wxString());
}

TEST(DatabaseLeftovers, OnlyTheTemporariesOfEndedProcessesAreRemoved)
{
    TempDir dir(true);
    TemporaryFiles::SetJournalFolder(dir.File("journal"));
    // The child reports through "ready" that its file exists and waits on "release", so the parent
    // checks while that process is certainly alive.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Another instance, busy with a copy of its own.
        ScopedTempFile temp(dir.File("notes.db"));
        TestSupport::WriteBinary(temp.GetPath(), "in use");
        const std::string path(temp.GetPath().utf8_str());
        (void)!write(ready[1], path.c_str(), path.size());
        close(ready[1]);
        // This read blocks until the parent writes a byte. Until then the child keeps its
        // temporary file in use.
        char c = 0;
        (void)!read(release[0], &c, 1);
        // A normal end would run the destructor of the temporary file. The kill leaves the file
        // for the cleanup to find.
        raise(SIGKILL);
    }
    // If the parent kept its copy of the write end, its read would wait forever should the child
    // die before writing.
    close(ready[1]);
    close(release[0]);
    char buffer[4096] = {};
    // One byte is held back from the zero-filled buffer, so the path read into it is always
    // terminated.
    ASSERT_GT(read(ready[0], buffer, sizeof buffer - 1), 0);
    const wxString busy = wxString::FromUTF8(buffer);

    // Our own live copy and the other process's both stay.
    ScopedTempFile mine(dir.File("notes.db"));
    ASSERT_TRUE(TestSupport::WriteBinary(mine.GetPath(), "mine"));
    // Both files are in the journal but both owners are alive, this process included, so the
    // cleanup must return an empty list.
    EXPECT_TRUE(TemporaryFiles::RemoveAbandoned().empty());
    EXPECT_EQ(TestSupport::ReadBinary(busy), "in use");
    EXPECT_EQ(TestSupport::ReadBinary(mine.GetPath()), "mine");

    // Once it is killed, its copy goes with the next cleanup.
    (void)!write(release[1], "x", 1);
    int status = 0;
    // The child must be reaped first. Until it has really ended the cleanup would be right to
    // leave its file alone.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The list must hold exactly the dead child's file: the parent's own copy is still in use and
    // stays.
    EXPECT_EQ(TemporaryFiles::RemoveAbandoned(), std::vector<wxString>{busy});
    EXPECT_FALSE(wxFileExists(busy));
    EXPECT_EQ(TestSupport::ReadBinary(mine.GetPath()), "mine");
    close(ready[0]);
    close(release[1]);
    TemporaryFiles::SetJournalFolder(wxString());
}

namespace
{
// A rollback copy as the program makes it, handed over to a record of the
// given state whose prior file is not the one in place now.
ReplacementRecord MakeRecord(const wxString& path, ReplacementRecord::State state, wxString& copy)
{
    ScopedTempFile temp(path);
    EXPECT_TRUE(CopyFileIfUnchanged(path, temp.GetPath(), GetFileIdentityWithHash(path)));
    // Otherwise the destructor would delete the copy when the function returns, and the record
    // would name a file that is gone.
    temp.Disarm();
    copy = temp.GetPath();
    ReplacementRecord record;
    record.state = state;
    record.copyName = wxFileName(copy).GetFullName();
    record.prior = GetFileIdentity(path);
    // The file index is moved by one, so the recorded prior file matches nothing on disk. The
    // cleanup then cannot tell whether the copy is the only one of the old content.
    record.prior.fileIndex += 1; // another file than the one in place now
    record.copy = GetFileIdentity(copy);
    EXPECT_TRUE(WriteReplacementRecord(path, record));
    return record;
}
} // namespace

// When the record does not prove that the copy is superfluous, the cleanup keeps it and puts it on
// a list. It must then stay there, through later swaps and starts, until the user decides.
TEST(DatabaseLeftovers, AKeptCopyStaysAcrossLaterSwapsUntilTheUserAnswers)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    TemporaryFiles::SetJournalFolder(dir.File("temporary-files"));
    wxString copy;
    MakeRecord(path, ReplacementRecord::State::Swapping, copy);
    // The bytes are saved so that later rounds can show the copy was neither replaced nor reused
    // by a new swap.
    const std::string copyContent = TestSupport::ReadBinary(copy);

    TestSupport::LogCapture log;
    LeftoverCleanup cleanup = StartUpCleanup(path);
    ASSERT_EQ(cleanup.kept, std::vector<wxString>{copy});
    EXPECT_TRUE(log.Contains(copy)) << "the kept copy is not named";
    ASSERT_EQ(TemporaryFiles::ListKeptCopies().size(), 1u);

    // Later swaps of every kind succeed and write their own records; the
    // copy and its place in the list stay, start after start.
    for (int round = 0; round < 2; ++round)
    {
        MyDataProvider store;
        // Round 0 opens without a password and sets "secret"; round 1 opens with "secret" and
        // removes it again. Compacting and both kinds of password change thus run beside the kept
        // copy.
        ASSERT_EQ(store.OpenDatabase(path, round == 0 ? "" : "secret", false, false), OpenConnectionOk);
        ASSERT_TRUE(store.CompactDatabase());
        ASSERT_TRUE(store.ReKey(round == 0 ? "secret" : ""));
        store.CloseConnection();
        cleanup = StartUpCleanup(path);
        // The swaps of this round clean up after themselves, so a file removed here would have to
        // be the kept copy or something foreign.
        EXPECT_TRUE(cleanup.removed.empty());
        EXPECT_EQ(TestSupport::ReadBinary(copy), copyContent);
        const std::vector<TemporaryFiles::KeptCopy> kept = TemporaryFiles::ListKeptCopies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].path, copy);
        EXPECT_EQ(kept[0].databasePath, path);
    }

    // "Keep": the copy becomes the user's file and is not asked about again.
    ASSERT_TRUE(TemporaryFiles::ForgetKeptCopy(TemporaryFiles::ListKeptCopies()[0], false));
    // After "Keep" the copy has left the list. A further start must neither delete it nor put it
    // back.
    StartUpCleanup(path);
    EXPECT_EQ(TestSupport::ReadBinary(copy), copyContent);
    EXPECT_TRUE(TemporaryFiles::ListKeptCopies().empty());

    // "Remove": only then, and only while it is the file that was kept.
    wxString second;
    // A second copy is needed because the first now belongs to the user. The two also show that
    // "Remove" deletes the one asked about and no other.
    MakeRecord(path, ReplacementRecord::State::Swapping, second);
    StartUpCleanup(path);
    ASSERT_EQ(TemporaryFiles::ListKeptCopies().size(), 1u);
    ASSERT_TRUE(TemporaryFiles::ForgetKeptCopy(TemporaryFiles::ListKeptCopies()[0], true));
    EXPECT_FALSE(wxFileExists(second));
    EXPECT_TRUE(wxFileExists(copy));
    TemporaryFiles::SetJournalFolder(wxString());
}

// Once the old file is back in place, the copy has no further use and is normally deleted. If the
// user has been told of it, he may be counting on it, so it is kept and listed.
TEST(DatabaseLeftovers, ACopyTheUserWasToldAboutGoesOnlyAfterAQuestion)
{
    for (const bool told : {false, true})
    {
        SCOPED_TRACE(told ? "told" : "not told");
        TempDir dir(true);
        const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
        TemporaryFiles::SetJournalFolder(dir.File("temporary-files"));
        wxString copy;
        // The failed swap was undone: the previous file is in place, unchanged.
        ReplacementRecord record = MakeRecord(path, ReplacementRecord::State::RollingBack, copy);
        // Undoes the shifted index of MakeRecord, so the prior file is now the one in place. This
        // makes the rollback complete and leaves "told" as the only difference between the two
        // runs.
        record.prior = GetFileIdentity(path);
        record.told = told;
        ASSERT_TRUE(WriteReplacementRecord(path, record));

        const LeftoverCleanup cleanup = StartUpCleanup(path);
        // The copy survives exactly when the user was told, and the kept lists below must agree
        // with what is on disk.
        EXPECT_EQ(wxFileExists(copy), told);
        EXPECT_EQ(cleanup.kept.size(), told ? 1u : 0u);
        EXPECT_EQ(TemporaryFiles::ListKeptCopies().size(), told ? 1u : 0u);
        // The record is settled in both cases. A kept copy lives on in the list, so the record
        // need not block the next swap.
        EXPECT_FALSE(HasReplacementRecord(path));
        TemporaryFiles::SetJournalFolder(wxString());
    }
}

// A rollback moves the named copy over the working database. If something else now stands at that
// name, moving it would put a foreign file in the database's place.
TEST(DatabaseLeftovers, ARecordNamingALinkOrAnotherFileMovesNothing)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    const std::string working = TestSupport::ReadBinary(path);
    const wxString other = TestSupport::CopyFixture("store-encrypted.db", dir.Path());
    const std::string otherContent = TestSupport::ReadBinary(other);
    struct Case
    {
        const char* what;
        bool link;
    };
    for (const Case c : {Case{"a link", true}, Case{"another file", false}})
    {
        SCOPED_TRACE(c.what);
        wxString copy;
        ReplacementRecord record = MakeRecord(path, ReplacementRecord::State::RollingBack, copy);
        // Rolling back: the working file is the one moved in, so the copy would go back.
        record.replacement = GetFileIdentity(path);
        ASSERT_TRUE(WriteReplacementRecord(path, record));
        // The record still holds the identity of the original copy. What takes its name below has
        // a different one, and that is what the cleanup has to notice.
        ASSERT_TRUE(wxRemoveFile(copy));
        if (c.link)
            ASSERT_EQ(::symlink(ToFsPath(other).c_str(), ToFsPath(copy).c_str()), 0);
        else
            ASSERT_TRUE(wxCopyFile(other, copy));

        // The refusal must leave the record as it was, so the second start meets the same state
        // and reports it again.
        for (int start = 0; start < 2; ++start)
        {
            const LeftoverCleanup cleanup = StartUpCleanup(path);
            EXPECT_FALSE(cleanup.restored);
            EXPECT_TRUE(cleanup.removed.empty());
            // A record that cannot be acted upon is reported by its path in the same field as an
            // unreadable one.
            EXPECT_EQ(cleanup.unreadableRecord, ReplacementRecordPath(path));
        }
        EXPECT_EQ(TestSupport::ReadBinary(path), working);
        EXPECT_EQ(TestSupport::ReadBinary(other), otherContent);
        // unlink removes a link itself and not the file it points to. Its success also shows that
        // the cleanup left the object where it was.
        ASSERT_EQ(::unlink(ToFsPath(copy).c_str()), 0) << "not left in place";
        // Cleared by hand, since the cleanup leaves such a record in place and the next case
        // writes its own.
        RemoveReplacementRecord(path);
    }
}

// An unreadable record may be the only hint to a copy of the user's data. So it is reported and
// left alone, and new swaps are refused until it is dealt with.
TEST(DatabaseLeftovers, AnUnreadableRecordIsReportedAndNeverOverwritten)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    const wxString record = ReplacementRecordPath(path);
    wxString copy;
    MakeRecord(path, ReplacementRecord::State::Swapping, copy);
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    // The folder case has to stay last, because the others write a file at the same path and could
    // not do so once a folder is there. The 65536 line feeds give a large file whose lines are all
    // empty.
    const Case cases[] = {
        {"garbage", [&] { ASSERT_TRUE(TestSupport::WriteBinary(record, "garbage")); }},
        {"empty lines", [&] { ASSERT_TRUE(TestSupport::WriteBinary(record, std::string(65536, '\n'))); }},
        {"a folder", [&] { ASSERT_TRUE(wxRemoveFile(record) && wxFileName::Mkdir(record)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.make();
        TestSupport::LogCapture log;
        const LeftoverCleanup cleanup = StartUpCleanup(path);
        EXPECT_EQ(cleanup.unreadableRecord, record);
        EXPECT_TRUE(cleanup.removed.empty());
        EXPECT_TRUE(log.Contains(record));
        // With no readable record there is no proof of what the copy is, so it must not be
        // deleted.
        EXPECT_TRUE(wxFileExists(copy));

        // No replacement writes over it.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, wxString(), false, false), OpenConnectionOk);
        // Compacting has to write a record of its own, which would overwrite this one. It fails
        // before any harm is done, and the store stays open on the old file.
        EXPECT_FALSE(store.CompactDatabase());
        EXPECT_TRUE(store.IsOpen());
        // wxFileName::Exists accepts a folder as well as a file, which the last case needs.
        EXPECT_TRUE(wxFileName::Exists(record));
    }
}

TEST(DatabaseLeftovers, ARecordIsReadFromItsFirstEightLines)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    wxString copy;
    const ReplacementRecord written = MakeRecord(path, ReplacementRecord::State::RollingBack, copy);
    const std::string bytes = TestSupport::ReadBinary(ReplacementRecordPath(path));
    // The record must read the same with nothing after it, with 60000 empty lines and with further
    // text, so whatever follows the eighth line is ignored.
    for (const std::string& tail : {std::string(), std::string(60000, '\n'), std::string("more\nlines")})
    {
        ASSERT_TRUE(TestSupport::WriteBinary(ReplacementRecordPath(path), bytes + tail));
        const std::optional<ReplacementRecord> read = ReadReplacementRecord(path);
        ASSERT_TRUE(read.has_value()) << tail.size();
        EXPECT_EQ(read->state, written.state);
        EXPECT_EQ(read->copyName, written.copyName);
        EXPECT_EQ(read->copy.fileIndex, written.copy.fileIndex);
        EXPECT_EQ(read->told, written.told);
    }
    // Seven lines are not a record.
    const std::string seven = bytes.substr(0, bytes.rfind('\n', bytes.size() - 2) + 1);
    // The search for a line feed starts before the final one and so finds the end of line seven.
    // Cutting there leaves seven complete lines, one too few.
    ASSERT_TRUE(TestSupport::WriteBinary(ReplacementRecordPath(path), seven));
    EXPECT_FALSE(ReadReplacementRecord(path).has_value());
}

// A record names the kind of each identity by the numbers records have always
// held: 0 neither missing nor a regular file, 1 missing, 2 a regular file.
TEST(DatabaseLeftovers, ARecordKeepsTheNumbersOfItsFileKinds)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    wxString copy;
    const ReplacementRecord made = MakeRecord(path, ReplacementRecord::State::Swapping, copy);
    const FileIdentity& id = made.copy;
    // The text is written out by hand and not by the writer, so a change to the format fails here.
    // The fourth line is the prior file, the fifth the replacement and the seventh the copy; each
    // begins with its kind, followed by four numbers.
    const std::string text =
        "Quillmark replacement 2\nswapping\n0\n1 0 0 0 0\n0 0 0 0 0\n" + made.copyName.utf8_string() + "\n" +
        wxString::Format("2 %llu %llu %llu %lld", static_cast<unsigned long long>(id.volumeSerial),
                         static_cast<unsigned long long>(id.fileIndex),
                         static_cast<unsigned long long>(id.size), static_cast<long long>(id.lastWriteTime))
            .utf8_string() +
        "\n0\n";
    ASSERT_TRUE(TestSupport::WriteBinary(ReplacementRecordPath(path), text));
    const std::optional<ReplacementRecord> read = ReadReplacementRecord(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->prior.kind, FileKind::Missing);
    EXPECT_EQ(read->replacement.kind, FileKind::Other);
    EXPECT_EQ(read->copy.kind, FileKind::Regular);
    EXPECT_EQ(read->copy.fileIndex, id.fileIndex);
    ASSERT_TRUE(WriteReplacementRecord(path, *read));
    // Reading and writing back must give the same bytes, so records left by one run stay valid for
    // the next.
    EXPECT_EQ(TestSupport::ReadBinary(ReplacementRecordPath(path)), text);
}

// The lock belongs to the database file, so a process that reaches the same file by another path
// must be kept out as well.
TEST(DatabaseLeftovers, TheLockKeepsOutAnInstanceWithAnotherRuntimeFolder)
{
    TempDir dir(true);
    const wxString path = TestSupport::CopyFixture("store-plain.db", dir.Path());
    const wxString link = dir.File("link.db");
    ASSERT_EQ(::symlink(ToFsPath(path).c_str(), ToFsPath(link).c_str()), 0);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The lock lives until the child ends, so the parent's attempts below meet a lock held by
        // another live process.
        const std::unique_ptr<DatabaseLock> lock = DatabaseLock::TryLock(path);
        (void)!write(ready[1], lock ? "1" : "0", 1);
        char c = 0;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    // Without this check a child that failed to get the lock would make the refusals below
    // meaningless.
    ASSERT_EQ(got, '1');
    for (const wxString& spelling : {path, link})
    {
        // The outcome starts as Locked, the opposite of what is expected, so it can pass only if
        // TryLock really sets it.
        DatabaseLock::Outcome outcome = DatabaseLock::Outcome::Locked;
        // The second round goes through the symbolic link. It must fail too, which it would not if
        // the lock were tied to the spelling of the path.
        EXPECT_FALSE(DatabaseLock::TryLock(spelling, &outcome));
        EXPECT_EQ(outcome, DatabaseLock::Outcome::HeldElsewhere);
    }
    (void)!write(release[1], "x", 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child left with _exit and ran no destructor, so the lock has to vanish with the process.
    // A crash therefore cannot leave the database locked for good.
    EXPECT_TRUE(DatabaseLock::TryLock(link));
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
    close(release[1]);
}
