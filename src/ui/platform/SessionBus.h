// The session bus of the desktop, shared with GLib; never started on demand.
#pragma once

#include <gio/gio.h>

namespace SessionBus
{
// A new reference to the session bus, or nullptr when the session has none
// (no address and no bus socket in the runtime folder: GLib would otherwise
// try to start one).
GDBusConnection* Get();
} // namespace SessionBus
