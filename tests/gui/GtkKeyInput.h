// Keys for window tests that go through GTK's own keyboard handling (focus
// chain, entry editing, key bindings, wx key events) without the X server:
// the events are handed to GTK directly, so tests running side by side on
// the shared screen cannot steal them.
#pragma once

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace GtkKeyInput
{
inline GtkWidget* ToplevelWidget(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
    return top ? top->GetHandle() : nullptr;
}

// Tells the window's top-level window that it holds the keyboard focus.
inline void Activate(wxWindow* window)
{
    GtkWidget* widget = ToplevelWidget(window);
    if (!widget || !gtk_widget_get_window(widget))
        return;
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(widget, event);
    gdk_event_free(event);
}

// Gives the window the focus inside its top-level window, which is told that
// it holds the keyboard focus.
inline void Focus(wxWindow* window)
{
    Activate(window);
    window->SetFocus();
    Activate(window);
}

// Presses and releases a key (GDK key value) with modifiers in the window's top-level window.
inline void Press(wxWindow* window, guint keyval, guint state = 0)
{
    GtkWidget* widget = ToplevelWidget(window);
    if (!widget || !gtk_widget_get_window(widget))
        return;
    Activate(window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
        count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

inline void Type(wxWindow* window, const wxString& text)
{
    for (wxUniChar c : text)
        Press(window, gdk_unicode_to_keyval(c.GetValue()));
}

inline void Tab(wxWindow* window, bool backwards = false)
{
    if (backwards)
        Press(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    else
        Press(window, GDK_KEY_Tab);
}
} // namespace GtkKeyInput
