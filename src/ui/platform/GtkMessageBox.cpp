/*
 * Runs a modal GTK error dialog in a nested main loop, after checking that DISPLAY is set and GTK
 * can start.
 */
#include "ui/platform/GtkMessageBox.h"

#include <cstdlib>
#include <gtk/gtk.h>

namespace GtkMessageBox
{
bool ShowError(const std::string& titleUtf8, const std::string& textUtf8)
{
    // gtk_init_check reports a missing display by its result alone.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !gtk_init_check(nullptr, nullptr))
        return false;
    // The text goes through "%s" so that percent signs in it are not read as format codes.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", textUtf8.c_str());
    gtk_window_set_title(GTK_WINDOW(box), titleUtf8.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Pending events are worked off here, since the caller may run no main loop that would take
    // the closed box off the screen.
    while (gtk_events_pending())
        gtk_main_iteration();
    return true;
}
} // namespace GtkMessageBox
