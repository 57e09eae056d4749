// Capturing the clipboard: separators, retries and skipped contents through
// the dialog's handler, and real clipboard changes of a private X server.
#include "PrivateXServer.h"
#include "support/TestSupport.h"
#include "ui/dialogs/CaptureClipboardDlg.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// Xlib's macros (None, Bool) clash with gtest: after it.
#include "X11ClipboardOwner.h"

namespace
{
// A clipboard the test scripts: each Copy is a new content with a new
// sequence number; reads answer from a queue of results, then the content.
struct FakeClipboard
{
    // Goes up with each Copy, even when the text stays the same, so a repeated copy can be told
    // from a repeated notification.
    uint32_t sequence = 100;
    wxString content;
    int result = CCaptureClipboardDlg::ReadTextOk;
    std::deque<int> scripted; // results before the normal answer
    int reads = 0;
    // Runs inside the next read, before its answer is chosen.
    std::function<void()> duringRead;

    // Leaves the scripted results in place: whatever is queued is still answered before this
    // content.
    void Copy(const wxString& text, int readResult = CCaptureClipboardDlg::ReadTextOk)
    {
        ++sequence;
        content = text;
        result = readResult;
    }

    // Both lambdas hold this object's address, so it must not move or go away while the source is
    // installed. The fixture removes the source in TearDown, before its members are destroyed.
    CCaptureClipboardDlg::ClipboardSource Source()
    {
        CCaptureClipboardDlg::ClipboardSource source;
        source.sequenceNumber = [this] { return sequence; };
        source.read = [this](wxString& text)
        {
            ++reads;
            // The hook is taken out before it is called, so a repeated read does not run it again.
            if (duringRead)
                std::exchange(duringRead, nullptr)();
            // A scripted result leaves the text untouched and is used up. With {2, 2, 2} the first
            // three reads return 2 and the fourth hands out the content.
            if (!scripted.empty())
            {
                const int r = scripted.front();
                scripted.pop_front();
                return r;
            }
            if (result == CCaptureClipboardDlg::ReadTextOk)
                text = content;
            return result;
        };
        return source;
    }
};

class CaptureClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override { CCaptureClipboardDlg::SetClipboardSourceForTesting(m_clipboard.Source()); }
    // The source, the display and the message hook are static settings of the dialog class and
    // would otherwise reach into the next test.
    void TearDown() override
    {
        CCaptureClipboardDlg::SetClipboardSourceForTesting(std::nullopt);
        CCaptureClipboardDlg::SetDisplayForTesting(nullptr);
        CCaptureClipboardDlg::SetMessageHookForTesting(nullptr);
    }

    std::unique_ptr<CCaptureClipboardDlg> MakeDialog()
    {
        auto dialog = std::make_unique<CCaptureClipboardDlg>();
        EXPECT_TRUE(dialog->Create(nullptr));
        // The target writes to a member of the fixture, so the dialog must not outlive the test.
        // Pieces are appended, which lets the tests check the separators as well as the texts.
        dialog->SetCaptureTarget([this](const wxString& text) { m_note += text; });
        return dialog;
    }

    // A copy in another program, as the clipboard notification delivers it.
    void Copy(CCaptureClipboardDlg& dialog, const wxString& text,
              int readResult = CCaptureClipboardDlg::ReadTextOk)
    {
        // The content and its number change first, because the dialog may read them during the
        // notification.
        m_clipboard.Copy(text, readResult);
        dialog.NotifyClipboardChanged();
    }

    // Lives for the whole test, so a second dialog finds the separator that the first one stored.
    TestSupport::ScopedMemoryConfig m_config;
    FakeClipboard m_clipboard;
    wxString m_note;
};
} // namespace

TEST_F(CaptureClipboardTest, TwoCopiesAreSeparatedByExactlyOneSeparator)
{
    auto dialog = MakeDialog();
    const wxString separator = dialog->GetSeparatorField()->GetValue();
    EXPECT_EQ(separator, "\r\n-----\r\n");
    EXPECT_EQ(dialog->GetCounterLabel()->GetLabel(), "Captured: 0");
    Copy(*dialog, "first");
    Copy(*dialog, "second");
    // The first capture puts a separator before and after its text, each later one only after it.
    // Two captures therefore give three separators, with a single one between the texts.
    EXPECT_EQ(m_note, separator + "first" + separator + "second" + separator);
    EXPECT_EQ(dialog->GetCaptureCount(), 2);
    EXPECT_EQ(dialog->GetCounterLabel()->GetLabel(), "Captured: 2");

    // The same content notified again is not captured again; a new copy of
    // the same text is.
    dialog->NotifyClipboardChanged();
    EXPECT_EQ(dialog->GetCaptureCount(), 2);
    Copy(*dialog, "second");
    EXPECT_EQ(dialog->GetCaptureCount(), 3);
    EXPECT_TRUE(m_note.EndsWith("second" + separator + "second" + separator));
}

TEST_F(CaptureClipboardTest, TheEditedSeparatorIsUsedAndStoredAnEmptyOneJoinsCaptures)
{
    {
        auto dialog = MakeDialog();
        Copy(*dialog, "one");
        dialog->GetSeparatorField()->SetValue("\n~~\n");
        Copy(*dialog, "two");
    }
    // The separator between the texts was written along with "one", before the field was edited.
    // The new one shows up only after "two".
    EXPECT_EQ(m_note, "\r\n-----\r\none\r\n-----\r\ntwo\n~~\n");
    EXPECT_EQ(m_config->Read("/Options/CaptureClipboardSeparatorStr"), "\n~~\n");

    m_note.clear();
    {
        auto dialog = MakeDialog();
        EXPECT_EQ(dialog->GetSeparatorField()->GetValue(), "\n~~\n") << "the stored separator is not read";
        dialog->GetSeparatorField()->SetValue("");
        Copy(*dialog, "a");
        Copy(*dialog, "b");
    }
    EXPECT_EQ(m_note, "ab");
    // The default tells a stored empty separator from an entry that was never written.
    EXPECT_EQ(m_config->Read("/Options/CaptureClipboardSeparatorStr", "(missing)"), "");
}

TEST_F(CaptureClipboardTest, NothingToCaptureLeavesTheNoteAndTheCounterAlone)
{
    auto dialog = MakeDialog();
    // The fake hands out its text only with ReadTextOk, so this content reaches the dialog as a
    // result without text.
    Copy(*dialog, "secret", CCaptureClipboardDlg::ReadNothing);
    Copy(*dialog, "", CCaptureClipboardDlg::ReadNothing);
    EXPECT_EQ(m_note, "");
    EXPECT_EQ(dialog->GetCaptureCount(), 0);
    EXPECT_EQ(dialog->GetCounterLabel()->GetLabel(), "Captured: 0");
}

TEST_F(CaptureClipboardTest, ABusyClipboardIsTriedFiveTimesThenGivenUp)
{
    auto dialog = MakeDialog();
    // Busy three times, then readable: captured on the fourth attempt.
    m_clipboard.scripted = {2, 2, 2};
    Copy(*dialog, "late");
    // The first attempt runs inside the notification and finds the clipboard busy. The others need
    // the pumped event loop: three busy reads and one good one make four.
    EXPECT_TRUE(dialog->IsRetryPending());
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetCaptureCount() == 1; }));
    EXPECT_EQ(m_clipboard.reads, 4);
    EXPECT_TRUE(m_note.Contains("late"));

    // Always busy: five attempts, then the content counts as handled.
    m_clipboard.reads = 0;
    Copy(*dialog, "never", CCaptureClipboardDlg::ReadBusy);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsRetryPending(); }));
    // Leaves time for a sixth attempt to show itself before the reads are counted.
    PumpFor(150);
    EXPECT_EQ(m_clipboard.reads, 5);
    dialog->NotifyClipboardChanged();
    EXPECT_EQ(m_clipboard.reads, 5) << "a content given up is read again";
    EXPECT_EQ(dialog->GetCaptureCount(), 1);
}

TEST_F(CaptureClipboardTest, AChangeDuringTheReadIsReadAgain)
{
    auto dialog = MakeDialog();
    // Another copy lands while the first is being read.
    m_clipboard.duringRead = [this] { m_clipboard.Copy("newer"); };
    Copy(*dialog, "older");
    // The hook runs before the fake answers, so this read already yields "newer", but the sequence
    // number went from 101 to 102 meanwhile. Nothing may be captured until a later read finds the
    // content settled.
    EXPECT_EQ(dialog->GetCaptureCount(), 0) << "a content that changed under the read is captured";
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetCaptureCount() == 1; }));
    EXPECT_FALSE(m_note.Contains("older"));
    EXPECT_TRUE(m_note.Contains("newer"));
}

TEST_F(CaptureClipboardTest, NoClipboardToFollowIsReportedAndTheDialogNotShown)
{
    CCaptureClipboardDlg::SetClipboardSourceForTesting(std::nullopt);
    CCaptureClipboardDlg::SetDisplayForTesting(":9999"); // no such server
    // Static, so that the hook can reach it without a capture. It is cleared because it keeps its
    // value if the test runs again in the same process.
    static wxString shown;
    shown.clear();
    CCaptureClipboardDlg::SetMessageHookForTesting([](const wxString& message) { shown = message; });
    CCaptureClipboardDlg dialog;
    EXPECT_FALSE(dialog.Create(nullptr));
    EXPECT_EQ(shown, "Could not start clipboard capture.");
}

TEST(CaptureClipboardX11, RealClipboardChangesAreCapturedAndSecretsSkipped)
{
    // Declared before the clipboard owner so that it is destroyed after it; the owner is connected
    // to this server.
    PrivateXServer server;
    ASSERT_TRUE(server.IsOk());
    TestSupport::ScopedMemoryConfig config;
    ClipboardOwner owner(server.Name());
    ASSERT_TRUE(owner.IsOk());
    CCaptureClipboardDlg::SetDisplayForTesting(server.Name());
    // Every line holds a two-byte UTF-8 character, so a chunk may end in the middle of one. The
    // final comparison would show a character damaged there.
    std::string large;
    for (int i = 0; large.size() < 300000; ++i)
        large += "line " + std::to_string(i) + " \xc3\xbc\n";
    wxString note;
    {
        CCaptureClipboardDlg dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.SetCaptureTarget([&](const wxString& text) { note += text; });
        dialog.GetSeparatorField()->SetValue("|");

        owner.Copy("first copy \xc3\xa4\xe2\x82\xac", false);
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 1; }));
        owner.Copy("hunter2", true);
        // That nothing is captured cannot be waited for as a condition, so a fixed time must pass
        // before the count is checked.
        PumpFor(400);
        EXPECT_EQ(dialog.GetCaptureCount(), 1) << "a password manager's secret was captured";
        owner.Copy("second copy", false);
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 2; }));
        // A large copy arrives in chunks.
        owner.Copy(large, false);
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 3; }));
    }
    CCaptureClipboardDlg::SetDisplayForTesting(nullptr);
    EXPECT_EQ(note, wxString::FromUTF8("|first copy \xc3\xa4\xe2\x82\xac|second copy|" + large + "|"));
    EXPECT_FALSE(note.Contains("hunter2"));
}
