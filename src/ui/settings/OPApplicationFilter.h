// The "Application filter" settings page: the programs during which the
// global hot key is ignored, added from the programs that have windows or
// as a chosen file.
#pragma once

#include "settings/OptionsApplicationFilter.h"

#include <memory>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/panel.h>

class OptionsHost;
class wxListCtrl;
class wxListEvent;
class wxMenu;

// Sent (queued) by the "Add new" button with the chosen program's full path.
wxDECLARE_EVENT(EVT_APPLICATION_CHOSEN, wxCommandEvent);

class CAddApplicationButton : public wxButton
{
public:
    CAddApplicationButton(wxWindow* parent, wxWindowID id, const wxString& label,
                          const wxString& name = wxButtonNameStr);
    ~CAddApplicationButton() override;

    // The drop-down menu: "Specify path to file", then the window programs.
    wxMenu* BuildMenu(const std::vector<wxString>& programs);
    // Chooses the program of a menu item.
    void ChooseProgram(const wxString& path);

private:
    void OnButtonClick(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);

    std::unique_ptr<wxMenu> m_menu;
};

class COPApplicationFilter : public wxPanel
{
public:
    COPApplicationFilter(OptionsHost& host, wxWindow* parent, wxWindowID id = 10002,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(100, 100),
                         long style = wxTAB_TRAVERSAL);

    void Save();
    // Adds a program at the end of the list; false with a message when it is
    // refused (already listed, or a path the list cannot store).
    bool AddApplication(const wxString& path, bool skipDuplicateCheck);
    void DeleteSelected();

    wxListCtrl* GetList() const { return m_list; }
    const Options::ApplicationFilterSettings& GetSettings() const { return m_settings; }

private:
    void CreateControls();
    void Load();
    void InsertItem(const wxString& path);

    OptionsHost& m_host;
    wxListCtrl* m_list = nullptr;
    wxImageList m_images;
    Options::ApplicationFilterSettings m_settings;
};
