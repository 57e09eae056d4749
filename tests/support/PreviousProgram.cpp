// Linked into the program to make "the previous version" for the update test:
// an older version number, and the update server settings pointed at the
// test's local HTTPS server through QM_TEST_UPDATE_CA_FILE (a PEM authority
// trusted besides the system's) and QM_TEST_UPDATE_CONNECT_TO (curl's
// host:port:address:port form). Both override the program's own definitions,
// each alone in its source file of the library.
#include "common/ProgramVersion.h"
#include "update/UpdateServerHook.h"
#include "update/UpdateSettings.h"

#include <cstdlib>

const char* const kQuillmarkVersion = QM_PREVIOUS_VERSION;

namespace AppUpdate
{
void AdjustUpdateServerSettings(UpdateServerSettings& settings)
{
    if (const char* ca = std::getenv("QM_TEST_UPDATE_CA_FILE"))
        settings.extraCaFile = ca;
    if (const char* connectTo = std::getenv("QM_TEST_UPDATE_CONNECT_TO"))
        settings.connectTo = connectTo;
}
} // namespace AppUpdate
