// The updater's one window: progress and result of a check, the offered
// version with its release notes, and the download of the package. Ends with
// wxID_OK when a checked package is ready, wxID_CANCEL otherwise.
#pragma once

#include "update/UpdateJob.h"

#include <memory>
#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxCheckBox;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class UpdateDialog : public wxDialog
{
public:
    // With no job the dialog starts its own check.
    UpdateDialog(wxWindow* parent, std::shared_ptr<AppUpdate::Job> job,
                 const AppUpdate::JobEnvironment& environment);
    ~UpdateDialog() override;

    // An offer of a newer version was shown.
    bool WasOffered() const { return m_offered; }
    const std::shared_ptr<AppUpdate::Job>& GetJob() const { return m_job; }
    wxString GetMessage() const;
    void SetMessage(const wxString& text);

private:
    void OnTimer(wxTimerEvent& event);
    void OnUpdateClick(wxCommandEvent& event);
    void OnSkipClick(wxCommandEvent& event);
    void OnDetailsClick(wxCommandEvent& event);
    void CloseWithoutInstalling();
    // The offered package can be installed from here (see JobEnvironment).
    bool CanInstall() const;

    std::shared_ptr<AppUpdate::Job> m_job;
    AppUpdate::JobEnvironment m_environment;
    AppUpdate::UpdateInfo m_offerInfo;
    wxTimer m_timer;
    bool m_offered = false;
    bool m_isNewer = false;

    wxStaticText* m_message = nullptr;
    wxTextCtrl* m_notes = nullptr;
    wxButton* m_details = nullptr;
    wxGauge* m_gauge = nullptr;
    wxCheckBox* m_autoCheck = nullptr;
    wxButton* m_update = nullptr;
    wxButton* m_skip = nullptr;
    wxButton* m_later = nullptr;
};
