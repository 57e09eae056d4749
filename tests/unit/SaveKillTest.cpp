// A writer killed with SIGKILL in the middle of its saves leaves a whole
// database holding the last committed text, never a torn note.
#include "store/MyDataProvider.h"
#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(SaveKillTest, KilledWhileSavingKeepsTheLastCommittedText)
{
    TestSupport::TempDir dir;
    const wxString path = dir.File("notes2.db");
    int note = 0;
    {
        // The inner scope ends this store before fork(), because an SQLite connection must not be
        // carried into a child process.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
        note = store.AddNote(0, -1, "Typed", "0", 1);
        ASSERT_GT(note, 0);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(fds[0]);
        MyDataProvider store;
        // The child leaves through _exit, so it runs neither the test framework's remaining code
        // nor the parent's exit handlers. The codes 2, 3 and 4 tell which step failed.
        if (store.OpenDatabase(path, wxEmptyString, false, false) != OpenConnectionOk)
            _exit(2);
        const wxString padding(wxUniChar('x'), 20000);
        for (int i = 1;; ++i)
        {
            if (store.TrySaveNote(note, wxString::Format("%d|", i) + padding, 0, wxDateTime::Now(),
                                  std::nullopt, false) != SaveNoteOk)
                _exit(3);
            // The number is sent only after its save has returned, so every number in the pipe
            // stands for a finished save.
            if (write(fds[1], &i, sizeof i) != sizeof i)
                _exit(4);
        }
    }
    // While the parent kept its own write end open, the draining loop below would never see the
    // end of the pipe.
    close(fds[1]);
    int last = 0;
    int value = 0;
    for (int n = 0; n < 50 && read(fds[0], &value, sizeof value) == sizeof value; ++n)
        last = value;
    kill(child, SIGKILL);
    // Collects numbers sent between the fiftieth read and the kill; without them last would be too
    // low for the upper bound.
    while (read(fds[0], &value, sizeof value) == sizeof value)
        last = value;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);
    ASSERT_GT(last, 0);

    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, false, true), OpenConnectionOk);
    wxString text;
    int pos = 0;
    ASSERT_TRUE(store.LoadNote(note, text, pos));
    long saved = 0;
    ASSERT_TRUE(text.BeforeFirst('|').ToLong(&saved)) << "torn note";
    // Reported saves are committed; at most the one in flight may have landed.
    EXPECT_GE(saved, last);
    // With last = 57, the kill may fall after save 58 was committed but before 58 was sent, so 57
    // and 58 are both right.
    EXPECT_LE(saved, last + 1);
    EXPECT_EQ(text.length(), wxString::Format("%ld|", saved).length() + 20000) << "torn note";
}
