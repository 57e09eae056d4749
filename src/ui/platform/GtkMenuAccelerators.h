// Menu items whose accelerator GTK must not run by itself: the label still
// shows the keys, but the window's own key handling decides what they do.
#pragma once

class wxMenuItem;

namespace GtkMenuAccelerators
{
// For an item already in a menu; does nothing for an item without a widget.
void KeepAcceleratorForDisplay(wxMenuItem* item);
} // namespace GtkMenuAccelerators
