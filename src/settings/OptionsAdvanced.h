// The Advanced page's settings: the name pattern for new notes, five switches
// of the main window and the web search address.
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kNewNoteNameKey[];
extern const char kSearchStringKey[];
extern const char kDefaultSearchString[];

struct AdvancedSettings
{
    bool fillNewFromClipboard = true;
    bool allowTabInTextEditor = false;
    bool hideFindDialogAfterFirstFind = true;
    bool confirmationNewNote = true;
    bool confirmationExit = true;
    wxString newNoteName;  // default: the translated "New Note %ExTime(#c)%"
    wxString searchString; // "{SelectedText}" stands for the selected text
};

AdvancedSettings LoadAdvancedSettings(const wxConfigBase& config);
// Writes what differs, texts exactly as typed (empty ones included).
void SaveAdvancedSettings(const AdvancedSettings& settings, wxConfigBase& config);
} // namespace Options
