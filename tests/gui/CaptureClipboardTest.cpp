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
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// A clipboard the test scripts: each Copy is a new content with a new
// sequence number; reads answer from a queue of results, then the content.
struct FakeClipboard
{
    uint32_t sequence = 100;
    wxString content;
    int result = CCaptureClipboardDlg::ReadTextOk;
    std::deque<int> scripted; // results before the normal answer
    int reads = 0;
    std::function<void()> duringRead;

    void Copy(const wxString& text, int readResult = CCaptureClipboardDlg::ReadTextOk)
    {
        ++sequence;
        content = text;
        result = readResult;
    }

    CCaptureClipboardDlg::ClipboardSource Source()
    {
        CCaptureClipboardDlg::ClipboardSource source;
        source.sequenceNumber = [this] { return sequence; };
        source.read = [this](wxString& text)
        {
            ++reads;
            if (duringRead)
                std::exchange(duringRead, nullptr)();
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
        dialog->SetCaptureTarget([this](const wxString& text) { m_note += text; });
        return dialog;
    }

    // A copy in another program, as the clipboard notification delivers it.
    void Copy(CCaptureClipboardDlg& dialog, const wxString& text,
              int readResult = CCaptureClipboardDlg::ReadTextOk)
    {
        m_clipboard.Copy(text, readResult);
        dialog.NotifyClipboardChanged();
    }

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
    EXPECT_EQ(m_config->Read("/Options/CaptureClipboardSeparatorStr", "(missing)"), "");
}

TEST_F(CaptureClipboardTest, NothingToCaptureLeavesTheNoteAndTheCounterAlone)
{
    auto dialog = MakeDialog();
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
    EXPECT_TRUE(dialog->IsRetryPending());
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetCaptureCount() == 1; }, 2000));
    EXPECT_EQ(m_clipboard.reads, 4);
    EXPECT_TRUE(m_note.Contains("late"));

    // Always busy: five attempts, then the content counts as handled.
    m_clipboard.reads = 0;
    Copy(*dialog, "never", CCaptureClipboardDlg::ReadBusy);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsRetryPending(); }, 2000));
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
    EXPECT_EQ(dialog->GetCaptureCount(), 0) << "a content that changed under the read is captured";
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetCaptureCount() == 1; }, 2000));
    EXPECT_FALSE(m_note.Contains("older"));
    EXPECT_TRUE(m_note.Contains("newer"));
}

TEST_F(CaptureClipboardTest, NoClipboardToFollowIsReportedAndTheDialogNotShown)
{
    CCaptureClipboardDlg::SetClipboardSourceForTesting(std::nullopt);
    CCaptureClipboardDlg::SetDisplayForTesting(":9999"); // no such server
    static wxString shown;
    shown.clear();
    CCaptureClipboardDlg::SetMessageHookForTesting([](const wxString& message) { shown = message; });
    CCaptureClipboardDlg dialog;
    EXPECT_FALSE(dialog.Create(nullptr));
    EXPECT_EQ(shown, "Could not start clipboard capture.");
}

namespace
{
// Another program on the private X server that owns the clipboard and serves
// its content, optionally marked as a password manager's secret.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(const char* display)
    {
        m_display = XOpenDisplay(display);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        if (pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner()
    {
        if (m_thread.joinable())
        {
            m_stop = true;
            Wake();
            m_thread.join();
        }
        if (m_wake[0] >= 0)
        {
            close(m_wake[0]);
            close(m_wake[1]);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool IsOk() const { return m_thread.joinable(); }

    void Copy(const std::string& text, bool secret)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back({text, secret});
        }
        Wake();
    }

private:
    struct Content
    {
        std::string text;
        bool secret = false;
    };

    void Wake()
    {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
    }

    void Serve()
    {
        Display* d = m_display;
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom hint = XInternAtom(d, "x-kde-passwordManagerHint", False);
        Content current;
        while (!m_stop)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_pending.empty())
                {
                    current = m_pending.front();
                    m_pending.pop_front();
                    XSetSelectionOwner(d, clipboard, m_window, CurrentTime);
                    XFlush(d);
                }
            }
            while (XPending(d) > 0)
            {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                    event.xproperty.window == m_incrWindow && event.xproperty.atom == m_incrProperty)
                {
                    // The requestor took the last chunk: the next one, empty at the end.
                    const size_t size = std::min(kChunk, current.text.size() - m_incrSent);
                    XChangeProperty(d, m_incrWindow, m_incrProperty, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(current.text.data() + m_incrSent),
                                    static_cast<int>(size));
                    m_incrSent += size;
                    if (size == 0)
                        m_incrWindow = 0;
                    XFlush(d);
                    continue;
                }
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                reply.property = request.property;
                if (request.target == targets)
                {
                    std::vector<Atom> offered = {targets, utf8};
                    if (current.secret)
                        offered.push_back(hint);
                    XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(offered.data()),
                                    static_cast<int>(offered.size()));
                }
                else if (request.target == utf8 && current.text.size() > kChunk)
                {
                    // Large content goes in chunks (the INCR protocol).
                    XSelectInput(d, request.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(current.text.size());
                    XChangeProperty(d, request.requestor, request.property, XInternAtom(d, "INCR", False), 32,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                    m_incrWindow = request.requestor;
                    m_incrProperty = request.property;
                    m_incrSent = 0;
                }
                else if (request.target == utf8)
                    XChangeProperty(d, request.requestor, request.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(current.text.data()),
                                    static_cast<int>(current.text.size()));
                else if (request.target == hint && current.secret)
                    XChangeProperty(d, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>("secret"), 6);
                else
                    reply.property = None;
                XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(fds, 2, 100);
            if (fds[1].revents & POLLIN)
            {
                char buffer[16];
                [[maybe_unused]] const ssize_t n = read(m_wake[0], buffer, sizeof buffer);
            }
        }
    }

    static constexpr size_t kChunk = 65536;
    Display* m_display = nullptr;
    Window m_window = 0;
    Window m_incrWindow = 0;
    Atom m_incrProperty = 0;
    size_t m_incrSent = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<Content> m_pending;
    std::thread m_thread;
};
} // namespace

TEST(CaptureClipboardX11, RealClipboardChangesAreCapturedAndSecretsSkipped)
{
    PrivateXServer server;
    ASSERT_TRUE(server.IsOk());
    TestSupport::ScopedMemoryConfig config;
    ClipboardOwner owner(server.Name());
    ASSERT_TRUE(owner.IsOk());
    CCaptureClipboardDlg::SetDisplayForTesting(server.Name());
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
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 1; }, 3000));
        owner.Copy("hunter2", true);
        PumpFor(400);
        EXPECT_EQ(dialog.GetCaptureCount(), 1) << "a password manager's secret was captured";
        owner.Copy("second copy", false);
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 2; }, 3000));
        // A large copy arrives in chunks.
        owner.Copy(large, false);
        EXPECT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 3; }, 5000));
    }
    CCaptureClipboardDlg::SetDisplayForTesting(nullptr);
    EXPECT_EQ(note, wxString::FromUTF8("|first copy \xc3\xa4\xe2\x82\xac|second copy|" + large + "|"));
    EXPECT_FALSE(note.Contains("hunter2"));
}
