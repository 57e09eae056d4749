// Small helpers shared by the settings pages' windows.
#pragma once

#include <wx/panel.h>

class FluentComboBox;
class OptionsHost;

namespace OptionsPage
{
// Creates the page panel (window name "panel") with the page font: the
// interface font enlarged by 1.1.
bool CreatePanel(wxPanel* page, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 long style);
// The combo box in the page font and theme colours.
void StyleChoice(FluentComboBox* choice);
// Entries "low%", ..., "high%" (or without "%") in steps.
wxArrayString NumberEntries(int low, int high, int step, bool percent);
// Asks the shell to open a folder, creating it first with its parents.
bool OpenFolder(const wxString& folder);
} // namespace OptionsPage
