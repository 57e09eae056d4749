// Introduces this version's features to a user who updated; the internet
// images choice and the global hot key can be set up on the spot.
#pragma once

#include "ui/wizards/WizardSettings.h"

#include <wx/dialog.h>

class CMyHotKeyControlWrapper;
class FluentComboBox;
class FluentToggle;
class wxScrolledWindow;

class WhatsNewDlg : public wxDialog
{
public:
    // The host's window is the parent.
    explicit WhatsNewDlg(WizardSettingsHost* host);
    ~WhatsNewDlg() override;

    void OnContinueClick(wxCommandEvent& event);

    FluentComboBox* GetImagesChoice() const { return m_images; }
    CMyHotKeyControlWrapper* GetHotKeyField() const { return m_hotKeyRow.field; }

private:
    void AddFeature(wxWindow* panel, const wxString& title, const wxString& description);

    WizardSettingsHost* m_host = nullptr;
    WizardSettings::HotKeyRow m_hotKeyRow;
    FluentComboBox* m_images = nullptr;
    wxScrolledWindow* m_content = nullptr;
};
