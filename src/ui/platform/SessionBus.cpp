#include "ui/platform/SessionBus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace SessionBus
{
GDBusConnection* Get()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st;
        if (!runtime || !*runtime || stat((std::string(runtime) + "/bus").c_str(), &st) != 0 ||
            !S_ISSOCK(st.st_mode))
            return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    return connection;
}
} // namespace SessionBus
