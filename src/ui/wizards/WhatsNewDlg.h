// Introduces this version's features to a user who updated; the internet
// images choice and the global hot key can be set up on the spot.
#pragma once

#include "ui/wizards/WizardSettings.h"

#include <wx/dialog.h>

class COPHotKeys;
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
    COPHotKeys* GetHotKeyPage() const { return m_hotKeyPage; }

private:
    void AddFeature(wxWindow* panel, const wxString& title, const wxString& description);

    WizardSettingsHost* m_host = nullptr;
    WizardSettings::HotKeyHost m_hotKeyHost;
    COPHotKeys* m_hotKeyPage = nullptr;
    FluentComboBox* m_images = nullptr;
    wxScrolledWindow* m_content = nullptr;
};
