/*
 * Keeps the last answer about clipboard text in one process-wide state that a GTK signal marks as
 * stale. OffersText returns the stored answer while it is current and otherwise queries the
 * clipboard for the Unicode text format. The signal handler asks nothing itself; the query waits
 * for the next call.
 */
#include "ui/platform/ClipboardTextState.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/log.h>

namespace ClipboardTextState
{
namespace
{
struct State
{
    bool watched = false;
    bool known = false;
    bool text = false;
};

void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer data)
{
    static_cast<State*>(data)->known = false;
    // Paste's menu item and button follow at the next idle time.
    wxWakeUpIdle();
}

State& Get()
{
    // Lives as long as the process: the signal may come until the display closes.
    static State* state = []
    {
        auto* made = new State;
        GdkDisplay* display = gdk_display_get_default();
        if (display && gdk_display_supports_selection_notification(display))
        {
            GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
            made->watched = clipboard &&
                            g_signal_connect(clipboard, "owner-change", G_CALLBACK(OnOwnerChange), made) != 0;
        }
        return made;
    }();
    return *state;
}

bool AskOwner()
{
    wxLogNull quiet;
    // Picks the selection that the signal watches, not the primary one filled by marking text.
    wxTheClipboard->UsePrimarySelection(false);
    // A clipboard found open is used as it is and left open for whoever opened it.
    const bool wasOpen = wxTheClipboard->IsOpened();
    if (!wasOpen && !wxTheClipboard->Open())
        return false;
    const bool text = wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
    if (!wasOpen)
        wxTheClipboard->Close();
    return text;
}
} // namespace

bool OffersText()
{
    State& state = Get();
    if (state.watched && state.known)
        return state.text;
    state.text = AskOwner();
    state.known = state.watched;
    return state.text;
}
} // namespace ClipboardTextState
