// The "Synchronize" settings page: the working database's synchronization
// folder and automatic switch, the check and publish intervals, the check on
// opening the window and this computer's instance name.
#pragma once

#include "settings/OptionsSync.h"

#include <functional>
#include <wx/panel.h>

class FluentToggle;
class FluentTextCtrl;
class OptionsHost;
class wxButton;
class wxTextCtrl;

class COPSync : public wxPanel
{
public:
    COPSync(OptionsHost& host, wxWindow* parent, wxWindowID id = 10000,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
            long style = wxTAB_TRAVERSAL);

    void Load();
    void Save();
    void SetFolder(const wxString& path);
    void Disconnect();
    void ChooseFolder();
    void OpenFolder();
    void UpdateControlStates();

    // Tests answer the folder dialog: the chosen folder, or empty for Cancel.
    static void SetFolderChooserHook(std::function<wxString()> hook);

    wxTextCtrl* GetFolderField() const { return m_folder; }
    FluentToggle* GetAutomaticToggle() const { return m_automatic; }
    FluentToggle* GetCheckOnOpenToggle() const { return m_checkOnOpen; }
    wxTextCtrl* GetCheckField() const { return m_check; }
    wxTextCtrl* GetPublishField() const { return m_publish; }
    wxTextCtrl* GetInstanceField() const { return m_instance; }

private:
    void CreateControls();
    wxString PortableDatabasePath() const;

    OptionsHost& m_host;
    Options::SyncSettings m_loaded;
    wxTextCtrl* m_folder = nullptr;
    wxButton* m_disconnect = nullptr;
    FluentToggle* m_automatic = nullptr;
    FluentToggle* m_checkOnOpen = nullptr;
    wxTextCtrl* m_check = nullptr;
    wxTextCtrl* m_publish = nullptr;
    FluentTextCtrl* m_checkField = nullptr;
    FluentTextCtrl* m_publishField = nullptr;
    wxTextCtrl* m_instance = nullptr;
};
