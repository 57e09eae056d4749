/*
 * Ties a letter of a label to a callback through GTK's mnemonic tables. The constructor connects
 * to the widget's "mnemonic-activate" signal, SetFromLabel registers the letter with the top-level
 * window, and GTK emits the signal when that key is used. Activate is the other way in: it hands a
 * key event to the same GTK lookup. The window must outlive this object, whose destructor still
 * asks it for its widget.
 */
#include "ui/platform/GtkMnemonic.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

GtkMnemonic::GtkMnemonic(wxWindow* window, std::function<void()> activate)
    : m_window(window), m_activate(std::move(activate))
{
    // The widget must exist by now: without one no handler is connected, and nothing connects it
    // later.
    if (GtkWidget* widget = m_window->GetHandle())
        m_handler = g_signal_connect(widget, "mnemonic-activate",
                                     G_CALLBACK(+[](GtkWidget*, gboolean, gpointer self) -> gboolean
                                                {
                                                    auto* mnemonic = static_cast<GtkMnemonic*>(self);
                                                    if (mnemonic->m_activate)
                                                        mnemonic->m_activate();
                                                    // TRUE marks the signal as handled, so GTK's default
                                                    // handler does not also focus or activate the
                                                    // widget.
                                                    return TRUE;
                                                }),
                                     this);
}

GtkMnemonic::~GtkMnemonic()
{
    Remove();
    // The handler holds a plain pointer to this object and must not outlast it.
    if (m_handler != 0 && m_window->GetHandle())
        g_signal_handler_disconnect(m_window->GetHandle(), m_handler);
}

void GtkMnemonic::Remove()
{
    // GTK finds the entry by key and widget together, so both must be the ones it was added with.
    // If the top-level window has gone, m_toplevel is already null and there is nothing to undo.
    if (m_toplevel && m_keyval != 0 && m_window->GetHandle())
        gtk_window_remove_mnemonic(m_toplevel, m_keyval, m_window->GetHandle());
    // GLib holds the address of m_toplevel; it has to be withdrawn before the member is reused or
    // destroyed.
    if (m_toplevel)
        g_object_remove_weak_pointer(G_OBJECT(m_toplevel), reinterpret_cast<gpointer*>(&m_toplevel));
    m_toplevel = nullptr;
    m_keyval = 0;
}

bool GtkMnemonic::Activate(wxWindow* window, const wxKeyEvent& event)
{
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    if (!top || !top->GetHandle() || !GTK_IS_WINDOW(top->GetHandle()))
        return false;
    GtkWindow* gtkTop = GTK_WINDOW(top->GetHandle());
    const GdkModifierType modifier = gtk_window_get_mnemonic_modifier(gtkTop);
    const guint state = event.GetRawKeyFlags() & gtk_accelerator_get_default_mod_mask();
    if (modifier == 0 || state != static_cast<guint>(modifier))
        return false;
    // Lower case, because SetFromLabel registers its keys in that form.
    return gtk_window_mnemonic_activate(gtkTop, gdk_keyval_to_lower(event.GetRawKeyCode()), modifier);
}

void GtkMnemonic::SetFromLabel(const wxString& label)
{
    // The old key goes first, so a label without an access key leaves none registered.
    Remove();
    wxString text;
    // The index counts in the text without the marker: "Save &as" gives "Save as" and 5, the
    // letter "a". A negative index means the label has no access key.
    const int index = wxControl::FindAccelIndex(label, &text);
    wxWindow* top = wxGetTopLevelParent(m_window);
    GtkWidget* widget = m_window->GetHandle();
    if (index < 0 || index >= static_cast<int>(text.length()) || !top || !top->GetHandle() || !widget ||
        !GTK_IS_WINDOW(top->GetHandle()))
        return;
    const guint keyval =
        gdk_keyval_to_lower(gdk_unicode_to_keyval(text[static_cast<size_t>(index)].GetValue()));
    if (keyval == 0)
        return;
    m_toplevel = GTK_WINDOW(top->GetHandle());
    // The top-level window may go first; the pointer is cleared then.
    g_object_add_weak_pointer(G_OBJECT(m_toplevel), reinterpret_cast<gpointer*>(&m_toplevel));
    m_keyval = keyval;
    gtk_window_add_mnemonic(m_toplevel, m_keyval, widget);
}
