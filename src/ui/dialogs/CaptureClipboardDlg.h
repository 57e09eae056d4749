// While this modal dialog is open, every new text on the clipboard goes to
// the end of the current note, with a separator before and after it. Contents
// that password managers mark are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/timer.h>

class WaylandClipboardWatch;
class X11ClipboardWatch;
class wxStaticText;
class wxTextCtrl;

class CCaptureClipboardDlg : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(CCaptureClipboardDlg);
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_CAPTURE_CLIPBOARD_DIALOG = 10021,
        ID_SEPARATOR = 10022,
        ID_CLIPBOARD_MANAGER_LINK = 10100,
    };
    // Results of reading the clipboard.
    enum
    {
        ReadTextOk = 0,
        ReadNothing = 1,
        ReadBusy = 2,
    };

    CCaptureClipboardDlg();
    ~CCaptureClipboardDlg() override;

    // False (after telling the user) when the clipboard cannot be followed.
    bool Create(wxWindow* parent, wxWindowID id = ID_CAPTURE_CLIPBOARD_DIALOG,
                const wxString& caption = _("Capture clipboard"), const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 240),
                long style = wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    void CreateControls();
    void OnClipboardUpdate();
    int ReadClipboardText(wxString& text);

    // Where each capture goes (the main window's InsertCapturedText).
    void SetCaptureTarget(std::function<void(const wxString&)> target) { m_target = std::move(target); }
    int GetCaptureCount() const { return m_captureCount; }
    wxTextCtrl* GetSeparatorField() const { return m_separator; }
    wxStaticText* GetCounterLabel() const { return m_counter; }
    bool IsRetryPending() const { return m_retryTimer.IsRunning(); }
    // Whether copies in Wayland programs are followed, and the note shown
    // where they are not.
    bool FollowsWaylandCopies() const { return m_waylandWatch != nullptr; }
    wxStaticText* GetFocusNote() const { return m_focusNote; }
    static wxString FocusOnlyNote();

    // Tests: a clipboard of their own instead of the X server's.
    struct ClipboardSource
    {
        std::function<uint32_t()> sequenceNumber;
        std::function<int(wxString& text)> read;
    };
    static void SetClipboardSourceForTesting(std::optional<ClipboardSource> source);
    // Tests: the X display and the Wayland display to follow (nullptr: $DISPLAY,
    // $WAYLAND_DISPLAY), and the messages shown.
    static void SetDisplayForTesting(const char* displayName);
    static void SetWaylandDisplayForTesting(const char* displayName);
    static void SetMessageHookForTesting(std::function<void(const wxString&)> hook);
    // Tests: the source's change notification, as the X server sends it.
    void NotifyClipboardChanged();

private:
    void OnRetryTimer(wxTimerEvent& event);
    uint32_t SequenceNumber();
    void UpdateCounter();

    wxTextCtrl* m_separator = nullptr;
    wxStaticText* m_counter = nullptr;
    bool m_listening = false;
    bool m_busy = false;
    int m_captureCount = 0;
    wxTimer m_retryTimer;
    bool m_lastHandledSet = false;
    bool m_pendingSet = false;
    uint32_t m_lastHandled = 0;
    uint32_t m_pending = 0;
    int m_retryCount = 0;
    std::unique_ptr<X11ClipboardWatch> m_watch;
    std::unique_ptr<WaylandClipboardWatch> m_waylandWatch;
    wxStaticText* m_focusNote = nullptr;
    // Which watch saw the change being handled, and the counts last seen.
    bool m_readWayland = false;
    uint32_t m_x11Seen = 0;
    uint32_t m_waylandSeen = 0;
    // The last capture: the compositor hands a copy between X11 and Wayland
    // programs, so one copy may arrive through both watches.
    wxString m_lastCaptured;
    bool m_lastCapturedWayland = false;
    long long m_lastCapturedAtMs = 0;
    std::optional<ClipboardSource> m_source;
    std::function<void(const wxString&)> m_target;
};
