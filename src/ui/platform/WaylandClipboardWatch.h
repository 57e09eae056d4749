// Changes of the Wayland clipboard through the wlr data-control protocol
// (offered by KWin and wlroots compositors, not by GNOME), and reading its
// text, on a wayland-client connection of its own watched on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct wl_display;

class WaylandClipboardWatch
{
public:
    enum class ReadResult
    {
        Text = 0,    // non-empty text read
        Nothing = 1, // no text, or content marked as not to be recorded
        Busy = 2,    // the owner did not answer in time; try again
    };

    // changed runs on the GUI thread for every new clipboard content (not for
    // the one there at the start). nullptr when no compositor answers at
    // displayName ($WAYLAND_DISPLAY when nullptr) or it offers no data control.
    static std::unique_ptr<WaylandClipboardWatch> Start(std::function<void()> changed,
                                                        const char* displayName = nullptr);
    ~WaylandClipboardWatch();
    WaylandClipboardWatch(const WaylandClipboardWatch&) = delete;
    WaylandClipboardWatch& operator=(const WaylandClipboardWatch&) = delete;

    // Counts the changes seen so far, taking in those still queued (without
    // notifying them: the caller is handling the clipboard).
    uint32_t GetSequenceNumber();
    // The clipboard's text as UTF-8. Content that a password manager marks
    // ("x-kde-passwordManagerHint" = "secret") is Nothing.
    ReadResult ReadText(std::string& text);
    void SetTimeoutForTesting(int milliseconds) { m_timeoutMs = milliseconds; }

    struct State;

private:
    WaylandClipboardWatch() = default;
    // Reads what the compositor sent and runs the handlers; false when the
    // connection broke.
    bool Dispatch();
    // The current content in one type; busy when the owner did not answer.
    bool Receive(const char* mimeType, std::string& data, bool& busy);

    std::unique_ptr<State> m_state;
    std::function<void()> m_changed;
    unsigned m_source = 0;
    int m_timeoutMs = 300;
};
