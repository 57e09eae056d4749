// The "Backup" settings page: automatic backup, its period in days and the
// backup folder, with "Back up now" and "Open backup folder" in the dialog.
#pragma once

#include "settings/OptionsBackup.h"

#include <functional>
#include <wx/panel.h>

class FluentTextCtrl;
class FluentToggle;
class OptionsHost;
class wxTextCtrl;

class COPBackup : public wxPanel
{
public:
    // wizard: the Quick Start layout, without the two buttons.
    COPBackup(OptionsHost& host, wxWindow* parent, bool wizard = false);

    void Load();
    void Save();
    bool ValidatePeriodicity();
    void BackupNow();
    void OpenFolder();
    void ChooseFolder();

    // Tests answer the folder dialog: the chosen folder, or empty for Cancel.
    static void SetFolderChooserHook(std::function<wxString(const wxString& start)> hook);

    FluentToggle* GetEnableToggle() const { return m_enable; }
    wxTextCtrl* GetPeriodField() const { return m_period; }
    wxTextCtrl* GetFolderField() const { return m_folder; }

private:
    void CreateControls();
    Options::BackupContext Context() const;
    void UpdatePeriodState();

    OptionsHost& m_host;
    bool m_wizard;
    Options::BackupSettings m_loaded;
    wxTextCtrl* m_folder = nullptr;
    wxTextCtrl* m_period = nullptr;
    FluentToggle* m_enable = nullptr;
    FluentTextCtrl* m_periodField = nullptr;
};
