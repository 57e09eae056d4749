// Builders of the settings look: rounded cards, rows with a label, an
// optional description and a control at the right edge, switches, wrapped
// descriptions, text and number fields and icon buttons. Lengths grow with
// the interface font scale unless noted.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class FluentComboBox;
class FluentSettingsCard;
class FluentTextCtrl;
class FluentToggle;
class wxBoxSizer;
class wxButton;
class wxPanel;
class wxSizer;
class wxStaticText;
class wxWindow;
enum FluentIconId : int;

struct SettingRow
{
    wxPanel* panel = nullptr;
    wxBoxSizer* sizer = nullptr;
};

namespace SettingsUi
{
// dip × the interface font scale, rounded, in pixels of the window.
int FromScaledDIP(const wxWindow* window, int dip);

// A label wrapped at 300 DIP that re-wraps to its width and then asks the
// page for a relayout; with fitRowHeight its row's minimum height follows it.
wxStaticText* CreateDescription(wxWindow* parent, wxWindow* page, const wxString& text, bool secondary,
                                bool fitRowHeight = false);
FluentSettingsCard* AddCard(wxWindow* parent, wxSizer* sizer, const wxString& title, int proportion = 0);
SettingRow AddRow(FluentSettingsCard* card, wxWindow* page, const wxString& label,
                  const wxString& description = wxString());
FluentComboBox* AddChoice(FluentSettingsCard* card, wxWindow* page, const wxString& label,
                          const wxArrayString& choices, const wxString& name,
                          const wxString& description = wxString());
FluentToggle* AddToggle(FluentSettingsCard* card, int id, const wxString& label,
                        const wxString& name = wxString(), const wxString& tooltip = wxString());
FluentTextCtrl* CreateTextField(wxWindow* parent, int id, const wxString& accessibleName,
                                const wxString& name = wxString(), long style = 0);
// A field for 1 .. maximum that takes digits only.
FluentTextCtrl* CreateNumberField(wxWindow* parent, int id, const wxString& accessibleName,
                                  unsigned long maximum, const wxString& name = wxString());
wxButton* CreateIconButton(wxWindow* parent, int id, const wxString& label, FluentIconId icon);
// Enables or disables the controls of a row; its label shows the secondary
// text colour while disabled (labels carry the theme's colours, which GTK
// does not grey).
void EnableRow(wxWindow* rowPanel, bool enable);
} // namespace SettingsUi
