/*
 * Turns clipboard change notifications into text handed to the capture target. Create builds the
 * controls and starts an X11 watch and, in a Wayland session, a Wayland watch; both report through
 * NotifyClipboardChanged to OnClipboardUpdate, which reads, retries through a timer, drops repeats
 * and calls the target. Change counts decide whether there is anything new and which watch to
 * read. A change handled while no target is set is not captured later. The separator is loaded
 * with the controls and saved by the destructor.
 */
#include "ui/dialogs/CaptureClipboardDlg.h"

#include "ui/dialogs/AboutDlg.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/WaylandClipboardWatch.h"
#include "ui/platform/X11ClipboardWatch.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include <cstdlib>

namespace
{
const char kSeparatorKey[] = "/Options/CaptureClipboardSeparatorStr";
const char kDefaultSeparator[] = "\r\n-----\r\n";
constexpr int kRetryMilliseconds = 40;
constexpr int kAttempts = 5;
// The same text through the other watch within this time is the same copy.
constexpr long long kBridgedCopyMs = 2000;

std::optional<CCaptureClipboardDlg::ClipboardSource>& TestSource()
{
    static std::optional<CCaptureClipboardDlg::ClipboardSource> source;
    return source;
}

// Holds the pointer, not a copy, so a name set by a test must at least stay alive until Create has
// passed it on.
const char*& TestDisplay()
{
    static const char* name = nullptr;
    return name;
}

const char*& TestWaylandDisplay()
{
    static const char* name = nullptr;
    return name;
}

// A Wayland compositor, whichever backend this program runs on.
bool InWaylandSession()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || DesktopSession::IsUnderWaylandCompositor();
}

std::function<void(const wxString&)>& MessageHook()
{
    static std::function<void(const wxString&)> hook;
    return hook;
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CCaptureClipboardDlg, wxDialog);

wxBEGIN_EVENT_TABLE(CCaptureClipboardDlg, wxDialog) wxEND_EVENT_TABLE()

    CCaptureClipboardDlg::CCaptureClipboardDlg() = default;

CCaptureClipboardDlg::~CCaptureClipboardDlg()
{
    // The watch callbacks and the timer refer to this object, so they are stopped here while it is
    // still whole. m_separator is null when Create did not get as far as the controls; otherwise
    // its text is saved however the dialog was closed.
    m_retryTimer.Stop();
    if (m_separator)
        if (wxConfigBase* config = wxConfigBase::Get())
            config->Write(kSeparatorKey, m_separator->GetValue());
    m_watch.reset();
    m_waylandWatch.reset();
}

void CCaptureClipboardDlg::SetClipboardSourceForTesting(std::optional<ClipboardSource> source)
{
    TestSource() = std::move(source);
}

void CCaptureClipboardDlg::SetDisplayForTesting(const char* displayName)
{
    TestDisplay() = displayName;
}

void CCaptureClipboardDlg::SetWaylandDisplayForTesting(const char* displayName)
{
    TestWaylandDisplay() = displayName;
}

wxString CCaptureClipboardDlg::FocusOnlyNote()
{
    return _(
        "On this desktop, copies are captured only while Quillmark has the focus, or from X11 programs.");
}

void CCaptureClipboardDlg::SetMessageHookForTesting(std::function<void(const wxString&)> hook)
{
    MessageHook() = std::move(hook);
}

bool CCaptureClipboardDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                  const wxPoint& pos, const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog"))
        return false;
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    // SetOwner gives the timer its id, so it has to come before Bind asks for that id.
    m_retryTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CCaptureClipboardDlg::OnRetryTimer, this, m_retryTimer.GetId());

    if (TestSource())
        m_source = TestSource();
    else
    {
        // X11 programs through XFixes; Wayland programs through the
        // compositor's data control, where it offers it.
        m_watch = X11ClipboardWatch::Start([this] { NotifyClipboardChanged(); }, TestDisplay());
        if (TestWaylandDisplay() || InWaylandSession())
            m_waylandWatch =
                WaylandClipboardWatch::Start([this] { NotifyClipboardChanged(); }, TestWaylandDisplay());
        // The counts at opening are the baseline. Without them a count that was already above zero
        // would look like a change, and the first X11 copy could be put down to the Wayland watch.
        if (m_watch)
            m_x11Seen = m_watch->GetSequenceNumber();
        if (m_waylandWatch)
            m_waylandSeen = m_waylandWatch->GetSequenceNumber();
        if (!m_waylandWatch && (TestWaylandDisplay() || InWaylandSession()))
        {
            m_focusNote = new wxStaticText(this, wxID_STATIC, FocusOnlyNote(), wxDefaultPosition,
                                           wxDefaultSize, 0, "staticText");
            m_focusNote->Wrap(FromDIP(360));
            // Index 2 puts the note after the spacer and the status text, above the separator
            // label.
            GetSizer()->Insert(2, m_focusNote, 0, wxLEFT | wxRIGHT | wxTOP, 20);
            GetSizer()->SetSizeHints(this);
            Centre(wxBOTH);
        }
    }
    // One working source is enough. Until this is set, notifications from the watches are ignored.
    m_listening = m_source || m_watch || m_waylandWatch;
    if (m_listening)
        return true;
    const wxString message = _("Could not start clipboard capture.");
    if (MessageHook())
        MessageHook()(message);
    else
        wxMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
    return false;
}

void CCaptureClipboardDlg::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    sizer->Add(new wxStaticText(this, wxID_STATIC, _("Clipboard capture is active..."), wxDefaultPosition,
                                wxDefaultSize, 0, "staticText"),
               0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    sizer->Add(new wxStaticText(this, wxID_STATIC, _("Separator:"), wxDefaultPosition, wxDefaultSize, 0,
                                "staticText"),
               0, wxLEFT | wxRIGHT | wxTOP, 20);
    m_separator = new wxTextCtrl(this, ID_SEPARATOR, wxEmptyString, wxDefaultPosition, wxSize(360, 60),
                                 wxTE_MULTILINE | wxTE_NOHIDESEL, wxDefaultValidator, "text");
    sizer->Add(m_separator, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_counter = new wxStaticText(this, wxID_STATIC, _("Captured: %i"), wxDefaultPosition, wxDefaultSize, 0,
                                 "staticText");
    sizer->Add(m_counter, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    sizer->Add(new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button"),
               0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxTOP, 20);
    sizer->Add(new wxHyperlinkCtrl(
                   this, ID_CLIPBOARD_MANAGER_LINK, _("Try Snipvault, a full-featured clipboard manager..."),
                   AboutDlg::ClipboardManagerAddress() +
                       "?utm_source=quillmark&utm_medium=cbcapture&utm_campaign=quillmark",
                   wxDefaultPosition, wxDefaultSize, wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU, "hyperlink"),
               0, wxALL, 10);

    wxString separator = kDefaultSeparator;
    if (wxConfigBase* config = wxConfigBase::Get())
        separator = config->Read(kSeparatorKey, kDefaultSeparator);
    m_separator->SetValue(separator);
    m_separator->SelectAll();
    UpdateCounter();
}

void CCaptureClipboardDlg::UpdateCounter()
{
    m_counter->SetLabel(wxString::Format(_("Captured: %i"), m_captureCount));
}

void CCaptureClipboardDlg::NotifyClipboardChanged()
{
    // A notification during a read is dropped here; OnClipboardUpdate compares the counts after
    // reading and so still notices the change.
    if (!m_listening || m_busy)
        return;
    m_retryTimer.Stop();
    OnClipboardUpdate();
}

void CCaptureClipboardDlg::OnRetryTimer(wxTimerEvent&)
{
    OnClipboardUpdate();
}

uint32_t CCaptureClipboardDlg::SequenceNumber()
{
    if (m_source)
        return m_source->sequenceNumber();
    // The sum moves when one watch's count moves. Example: X11 at 7 and Wayland at 3 give 10; a
    // Wayland copy makes it 11 and selects the Wayland watch. When both moved, Wayland is chosen,
    // and when neither did, the previous choice stays.
    const uint32_t x11 = m_watch ? m_watch->GetSequenceNumber() : 0;
    const uint32_t wayland = m_waylandWatch ? m_waylandWatch->GetSequenceNumber() : 0;
    // Read from the watch that saw the latest change.
    if (wayland != m_waylandSeen)
        m_readWayland = true;
    else if (x11 != m_x11Seen)
        m_readWayland = false;
    m_x11Seen = x11;
    m_waylandSeen = wayland;
    return x11 + wayland;
}

int CCaptureClipboardDlg::ReadClipboardText(wxString& text)
{
    text.clear();
    if (m_source)
        return m_source->read(text);
    std::string utf8;
    // The casts rely on both watches numbering their results like the Read values of this class.
    // With a single watch, that one is read whatever m_readWayland says.
    int result = ReadBusy;
    if (m_waylandWatch && (m_readWayland || !m_watch))
        result = static_cast<int>(m_waylandWatch->ReadText(utf8));
    else if (m_watch)
        result = static_cast<int>(m_watch->ReadText(utf8));
    if (result != ReadTextOk)
        return result;
    text = wxString::FromUTF8(utf8);
    // Text that is not UTF-8 is nothing to capture.
    return text.empty() ? ReadNothing : ReadTextOk;
}

void CCaptureClipboardDlg::OnClipboardUpdate()
{
    if (!m_listening || m_busy)
        return;
    const uint32_t sequence = SequenceNumber();
    if (m_lastHandledSet && sequence == m_lastHandled)
        return;
    // The retry count belongs to one sequence number, so a newer change starts again with the full
    // number of attempts.
    if (!m_pendingSet || sequence != m_pending)
        m_retryCount = 0;
    m_pendingSet = true;
    m_pending = sequence;

    // Done clears the flag on every return below. It stays set while the target runs, so
    // notifications arriving then are dropped.
    m_busy = true;
    struct Done
    {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_busy};
    wxString text;
    int result = 0;
    {
        wxLogNull quiet;
        result = ReadClipboardText(text);
    }
    const uint32_t after = SequenceNumber();
    // The clipboard changed during the read, so the text may belong to the old or the new
    // contents; discard it and start over with the new number.
    if (after != sequence)
    {
        m_pending = after;
        m_retryCount = 0;
        m_retryTimer.StartOnce(kRetryMilliseconds);
        return;
    }
    // The first four busy reads each schedule another one 40 ms later; the fifth falls through,
    // and the change is marked handled without a capture.
    if (result == ReadBusy && ++m_retryCount < kAttempts)
    {
        m_retryTimer.StartOnce(kRetryMilliseconds);
        return;
    }
    m_lastHandled = sequence;
    m_lastHandledSet = true;
    m_pendingSet = false;
    if (result != ReadTextOk || !m_target)
        return;
    const long long now = wxGetUTCTimeMillis().GetValue();
    // Example: text captured through X11 arrives through Wayland 300 ms later and is skipped; from
    // 2000 ms on it counts as new. A repeat through the same watch is a fresh copy.
    const bool bridged = !m_source && m_watch && m_waylandWatch && m_captureCount > 0 &&
                         m_lastCapturedWayland != m_readWayland && text == m_lastCaptured &&
                         now - m_lastCapturedAtMs < kBridgedCopyMs;
    // Updated for a skipped copy too, so the same text coming through this watch once more is
    // captured.
    m_lastCaptured = text;
    m_lastCapturedWayland = m_readWayland;
    m_lastCapturedAtMs = now;
    if (bridged)
        return;
    // The field is read at each capture, so edits apply from the next one. With separator S,
    // captures a and b add S a S and then b S, which leaves one separator between them.
    const wxString separator = m_separator->GetValue();
    m_target((m_captureCount == 0 ? separator : wxString()) + text + separator);
    ++m_captureCount;
    UpdateCounter();
    Layout();
}
