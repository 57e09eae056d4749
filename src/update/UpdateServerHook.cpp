/*
 * Leaves the settings from LoadUpdateServerSettings as they were read.
 */
#include "update/UpdateServerHook.h"

namespace AppUpdate
{
void AdjustUpdateServerSettings(UpdateServerSettings&) {}
} // namespace AppUpdate
