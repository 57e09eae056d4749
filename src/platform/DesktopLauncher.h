// Opens files and addresses with the desktop's default application through
// xdg-open, the target passed as one argument (no shell ever parses it).
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

namespace DesktopLauncher
{
// Starts the launcher for target; false when it cannot be started or the
// target could be read as an option.
bool Open(const wxString& target);

// The argument vector Open starts (the launcher's path first); empty when
// there is no launcher on PATH or the target is refused.
std::vector<std::string> BuildCommand(const wxString& target);

// Runs the commands instead of starting them (tests); null restores spawning.
using Runner = std::function<bool(const std::vector<std::string>& argv)>;
void SetRunnerForTesting(Runner runner);
} // namespace DesktopLauncher
