// The "Advanced" settings page: the name pattern for new notes, five switches
// of the main window and the web search address for selected text.
#pragma once

#include "settings/OptionsAdvanced.h"

#include <wx/panel.h>

class FluentSettingsCard;
class FluentToggle;
class OptionsHost;
class wxTextCtrl;

class COPAdvanced : public wxPanel
{
public:
    COPAdvanced(OptionsHost& host, wxWindow* parent, wxWindowID id = 10002,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
                long style = wxTAB_TRAVERSAL);

    void Load();
    void Save();

    // In the order fill from clipboard, Tab in editor, hide find window,
    // ask for a name, confirm exit.
    FluentToggle* GetToggle(int index) const { return m_toggles[index]; }
    wxTextCtrl* GetNameField() const { return m_name; }
    wxTextCtrl* GetSearchField() const { return m_search; }

private:
    void CreateControls();
    void AddDescription(FluentSettingsCard* card, const wxString& text);

    OptionsHost& m_host;
    FluentToggle* m_toggles[5] = {};
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_search = nullptr;
};
