#include "ui/platform/GtkMenuAccelerators.h"

#include <gtk/gtk.h>
#include <wx/menuitem.h>

namespace
{
gboolean RefuseAccelerator(GtkWidget*, guint, gpointer)
{
    return FALSE;
}
} // namespace

namespace GtkMenuAccelerators
{
void KeepAcceleratorForDisplay(wxMenuItem* item)
{
    GtkWidget* widget = item ? item->GetMenuItem() : nullptr;
    if (!widget)
        return;
    // The toolkit puts an item into its menu again for a new picture, with a
    // new widget; an item that kept its widget is connected once.
    if (g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                              reinterpret_cast<gpointer>(RefuseAccelerator), nullptr) != 0)
        return;
    g_signal_connect(widget, "can-activate-accel", G_CALLBACK(RefuseAccelerator), nullptr);
}
} // namespace GtkMenuAccelerators
