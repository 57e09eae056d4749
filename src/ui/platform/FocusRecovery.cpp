/*
 * Watches the application's idle events and puts the keyboard focus back into an active window
 * that has lost it. Each idle turn first records the focused control under its top-level window,
 * then looks for windows without a focused widget and lets NextFocus choose a control from the
 * record. The records hold weak references, so a destroyed control reads as null and a destroyed
 * window's record is dropped. The object stays bound to the application from construction to
 * destruction.
 */
#include "ui/platform/FocusRecovery.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace
{
bool TakesFocus(wxWindow* window)
{
    return window && !window->IsBeingDeleted() && window->IsShownOnScreen() && window->IsEnabled() &&
           window->CanAcceptFocusFromKeyboard();
}

// Every window inside top in tab order, other top-level windows left out.
void Collect(wxWindow* parent, std::vector<wxWindow*>& out)
{
    // A parent is listed before its own children, so the list follows the order in which
    // GetChildren returns them, level by level.
    for (wxWindow* child : parent->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        out.push_back(child);
        Collect(child, out);
    }
}

// Active, enabled, and GTK has no focused widget in it. An open menu or
// drop-down holds a grab of its own: then the window keeps its state.
bool HasLostFocus(wxWindow* top)
{
    GtkWidget* widget = top->GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget) || !top->IsShown() || !top->IsEnabled() || top->IsBeingDeleted())
        return false;
    GtkWindow* window = GTK_WINDOW(widget);
    if (!gtk_window_is_active(window) || gtk_window_get_focus(window))
        return false;
    // A modal dialog holds the grab itself, so a grab inside this same window does not stop the
    // recovery.
    GtkWidget* grab = gtk_grab_get_current();
    return !grab || gtk_widget_get_toplevel(grab) == widget;
}
} // namespace

FocusRecovery::FocusRecovery()
{
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_IDLE, &FocusRecovery::OnIdle, this);
}

FocusRecovery::~FocusRecovery()
{
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_IDLE, &FocusRecovery::OnIdle, this);
}

wxWindow* FocusRecovery::NextFocus(wxWindow* top, wxWindow* lost)
{
    if (!top)
        return nullptr;
    if (TakesFocus(lost))
        return lost;
    std::vector<wxWindow*> windows;
    Collect(top, windows);
    // A null lost, as passed for a destroyed control, gives end() and skips the search among
    // neighbours.
    const auto at = lost ? std::find(windows.begin(), windows.end(), lost) : windows.end();
    if (at != windows.end() && lost->IsShownOnScreen())
    {
        // With controls A, B, C, D and C disabled, D is tried first. If D cannot take the focus,
        // the search restarts at the front and gives A, not the nearer B.
        const auto after = std::find_if(std::next(at), windows.end(), TakesFocus);
        if (after != windows.end())
            return *after;
        const auto before = std::find_if(windows.begin(), at, TakesFocus);
        if (before != at)
            return *before;
    }
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(top); tlw && TakesFocus(tlw->GetDefaultItem()))
        return tlw->GetDefaultItem();
    const auto first = std::find_if(windows.begin(), windows.end(), TakesFocus);
    return first != windows.end() ? *first : nullptr;
}

void FocusRecovery::OnIdle(wxIdleEvent& event)
{
    // Without Skip the other idle handlers of the application would not see the event.
    event.Skip();
    m_remembered.erase(std::remove_if(m_remembered.begin(), m_remembered.end(),
                                      [](const Remembered& entry) { return !entry.top; }),
                       m_remembered.end());
    // The returned pointer is into m_remembered, so it holds only until the next push_back or
    // erase.
    auto entryFor = [this](wxWindow* top) -> Remembered*
    {
        for (Remembered& entry : m_remembered)
            if (entry.top == top)
                return &entry;
        return nullptr;
    };
    if (wxWindow* focus = wxWindow::FindFocus())
    {
        // Focus on the top-level window itself is not recorded; the last control focused inside it
        // stays remembered.
        if (wxWindow* top = wxGetTopLevelParent(focus); top && top != focus)
        {
            if (Remembered* entry = entryFor(top))
                entry->focus = focus;
            else
                m_remembered.push_back({top, focus});
        }
    }
    for (wxWindow* top : wxTopLevelWindows)
    {
        if (!HasLostFocus(top))
            continue;
        // A window with no record still gets a control: NextFocus then goes straight to the
        // default button or the first usable one.
        const Remembered* entry = entryFor(top);
        if (wxWindow* next = NextFocus(top, entry ? entry->focus.get() : nullptr))
            next->SetFocus();
    }
}
