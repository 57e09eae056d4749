// A message box made with GTK alone, for a program mode that runs without the
// wx window classes (the update helper). GTK starts only when it is called.
#pragma once

#include <string>

namespace GtkMessageBox
{
// Shows an error box with an OK button and waits until it is closed. False,
// without printing anything, when no display can be opened.
bool ShowError(const std::string& titleUtf8, const std::string& textUtf8);
} // namespace GtkMessageBox
