// Changes of the CLIPBOARD selection through XFixes, and reading its text, on
// a private Xlib connection watched on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class X11Connection;

class X11ClipboardWatch
{
public:
    enum class ReadResult
    {
        Text = 0,    // non-empty text read
        Nothing = 1, // no text, or content marked as not to be recorded
        Busy = 2,    // the owner did not answer in time; try again
    };

    // changed runs on the GUI thread for every new owner of the clipboard.
    // nullptr when no X server answers or it has no XFixes.
    static std::unique_ptr<X11ClipboardWatch> Start(std::function<void()> changed,
                                                    const char* displayName = nullptr);
    ~X11ClipboardWatch();
    X11ClipboardWatch(const X11ClipboardWatch&) = delete;
    X11ClipboardWatch& operator=(const X11ClipboardWatch&) = delete;

    // Counts the ownership changes seen so far, taking in those still queued
    // (without notifying them: the caller is handling the clipboard).
    uint32_t GetSequenceNumber();
    // The clipboard's text as UTF-8. Content that a password manager marks
    // ("x-kde-passwordManagerHint" = "secret") is Nothing.
    ReadResult ReadText(std::string& text);
    void SetTimeoutForTesting(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    X11ClipboardWatch() = default;
    void OnEvent(void* event);
    // The selection converted to target; false when the owner refused it
    // (busy set when it did not answer in time).
    bool Convert(unsigned long target, std::string& data, unsigned long& type, bool& busy);

    std::unique_ptr<X11Connection> m_connection;
    std::function<void()> m_changed;
    unsigned long m_window = 0;
    int m_handler = 0;
    int m_fixesEvent = 0;
    uint32_t m_sequence = 0;
    bool m_counting = false;
    int m_timeoutMs = 300;
};
