// A last say on the update server settings after they are read. The program's
// own hook changes nothing; a test build of the program links one of its own
// (it is alone in its source file for that) to reach a local test server.
#pragma once

namespace AppUpdate
{
struct UpdateServerSettings;

void AdjustUpdateServerSettings(UpdateServerSettings& settings);
} // namespace AppUpdate
