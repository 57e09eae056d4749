// The "Database" settings page: the working database file, its folder, switch
// and clone, its password and the autosave interval.
#pragma once

#include <wx/panel.h>

class OptionsHost;
class wxTextCtrl;

class COPDatabase : public wxPanel
{
public:
    COPDatabase(OptionsHost& host, wxWindow* parent, wxWindowID id = 10006,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
                long style = wxTAB_TRAVERSAL);

    void Load();
    void Save();

    // The database file to switch to, ending in ".db"; empty when cancelled.
    static wxString ChooseDatabaseFile(wxWindow* parent);

    void SwitchDatabase(bool clone);
    // Ends the dialog through its OK path; the password is set once it closed.
    void SetPassword();
    void OpenFolder();

    wxTextCtrl* GetPathField() const { return m_path; }
    wxTextCtrl* GetIntervalField() const { return m_interval; }

private:
    void CreateControls();
    void PostOk();

    OptionsHost& m_host;
    wxTextCtrl* m_path = nullptr;
    wxTextCtrl* m_interval = nullptr;
};
