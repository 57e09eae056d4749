/*
 * Shows an update job from check to download and ends with wxID_OK only after a download has
 * succeeded. The worker never touches the widgets: a 100 ms timer looks at the job's done flag,
 * and OnTimer moves the dialog on to an offer, a closing message or its end. Clicking Update
 * replaces the finished check in m_job with a download job, which is why the offer is kept
 * separately in m_offerInfo. Leaving in any other way goes through CloseWithoutInstalling, which
 * cancels the job.
 */
#include "ui/update/UpdateDialog.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "update/UpdateSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>

using namespace AppUpdate;

UpdateDialog::UpdateDialog(wxWindow* parent, std::shared_ptr<Job> job, const JobEnvironment& environment)
    : wxDialog(parent, wxID_ANY, _("Quillmark updates"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "UpdateDialog"),
      m_job(std::move(job)), m_environment(environment), m_timer(this)
{
    // A job passed in, such as a background check, is continued, even if it has already finished.
    if (!m_job)
        m_job = StartUpdateJob(JobKind::Check, UpdateInfo(), GetBuildArchitecture(), m_environment);

    SetFont(GetInterfaceFont());
    ApplyWindowTheme(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, wxID_ANY, _("Checking for updates..."), wxDefaultPosition,
                                 wxDefaultSize, 0, "UpdateMessage");
    m_message->SetFont(GetFont().Bold());
    sizer->Add(m_message, 0, wxEXPAND | wxALL, FromDIP(16));
    m_notes = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(510, 230)),
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, wxDefaultValidator, "UpdateNotes");
    sizer->Add(m_notes, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(16));
    m_details = new wxButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "UpdateDetails");
    m_details->Hide();
    sizer->Add(m_details, 0, wxALL, FromDIP(16));
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    sizer->Add(m_gauge, 0, wxEXPAND | wxALL, FromDIP(16));
    m_autoCheck = new wxCheckBox(this, wxID_ANY, _("Automatically &check for updates"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "UpdateAutoCheck");
    m_autoCheck->SetValue(IsAutoUpdateCheckEnabled(*wxConfigBase::Get()));
    sizer->Add(m_autoCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(16));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    m_update = new wxButton(this, wxID_OK, _("&Update"));
    m_skip = new wxButton(this, wxID_ANY, _("&Skip this version"), wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "UpdateSkip");
    m_later = new wxButton(this, wxID_CANCEL, _("&Later"));
    row->Add(m_update, 0, wxRIGHT, FromDIP(8));
    row->Add(m_skip, 0, wxRIGHT, FromDIP(8));
    row->Add(m_later, 0);
    // Both stay disabled until OnTimer has found a newer version.
    m_update->Disable();
    m_skip->Disable();
    m_update->SetDefault();
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(16));

    SetSizerAndFit(sizer);
    SetMinSize(GetSize());
    Centre();

    Bind(wxEVT_TIMER, &UpdateDialog::OnTimer, this, m_timer.GetId());
    // This button has the id wxID_OK, which wxDialog would answer by closing. The handler bound to
    // the button gets the click first and does not skip it, so the dialog stays open for the
    // download.
    m_update->Bind(wxEVT_BUTTON, &UpdateDialog::OnUpdateClick, this);
    m_skip->Bind(wxEVT_BUTTON, &UpdateDialog::OnSkipClick, this);
    m_details->Bind(wxEVT_BUTTON, &UpdateDialog::OnDetailsClick, this);
    m_later->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseWithoutInstalling(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseWithoutInstalling(); });
    m_timer.Start(100);
}

UpdateDialog::~UpdateDialog()
{
    // Also covers a dialog destroyed without CloseWithoutInstalling: a job still running is told
    // to stop.
    m_timer.Stop();
    if (m_job)
        m_job->cancel.store(true);
    m_job.reset();
}

wxString UpdateDialog::GetMessage() const
{
    return m_message->GetLabel();
}

void UpdateDialog::SetMessage(const wxString& text)
{
    // The full text is set first and then broken to the width of the notes box; Layout makes room
    // for the new number of lines.
    m_message->SetLabel(text);
    m_message->Wrap(FromDIP(510));
    Layout();
}

// Shared by Later, Skip and the window's close button. The check box is saved here too, so
// changing it takes effect even when the update is declined.
void UpdateDialog::CloseWithoutInstalling()
{
    if (m_job)
        m_job->cancel.store(true);
    SetAutoUpdateCheckEnabled(*wxConfigBase::Get(), m_autoCheck->GetValue());
    m_timer.Stop();
    // EndModal is valid only in a modal loop; otherwise just the return code is set.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        SetReturnCode(wxID_CANCEL);
}

void UpdateDialog::OnSkipClick(wxCommandEvent&)
{
    // The version is taken from the job only once it has finished.
    if (m_job && m_job->done.load())
    {
        wxConfigBase::Get()->Write(kSkippedVersionKey, wxString(m_job->info.version));
        wxConfigBase::Get()->Flush();
    }
    CloseWithoutInstalling();
}

void UpdateDialog::OnDetailsClick(wxCommandEvent&)
{
    if (!m_offerInfo.detailsUrl.empty())
        wxLaunchDefaultBrowser(wxString(m_offerInfo.detailsUrl));
}

// Also serves as the retry after a failed download, because m_offerInfo and m_isNewer are still
// set then. During the download the Later button reads Cancel, and its handler sets the job's
// cancel flag.
void UpdateDialog::OnUpdateClick(wxCommandEvent&)
{
    if (!m_isNewer || !CanInstall())
        return;
    m_job = StartUpdateJob(JobKind::Download, m_offerInfo, GetBuildArchitecture(), m_environment);
    m_gauge->SetValue(0);
    m_gauge->Show();
    Layout();
    m_update->Disable();
    m_skip->Disable();
    m_later->SetLabel(_("&Cancel"));
    m_timer.Start(100);
}

void UpdateDialog::OnTimer(wxTimerEvent&)
{
    if (!m_job)
        return;
    if (!m_job->done.load())
    {
        if (m_job->isDownload)
        {
            // An unknown size of 0 shows as 0 percent. The product needs 64 bits: 50,000,000
            // received bytes times 100 is 5,000,000,000, beyond 32 bits; of 80,000,000 expected
            // bytes that gives 62, rounded down.
            const uint32_t expected = m_job->ExpectedSize();
            const unsigned percent =
                expected == 0 ? 0 : unsigned(uint64_t(m_job->receivedBytes.load()) * 100 / expected);
            m_gauge->SetValue(std::min(percent, 100u));
            SetMessage(wxString::Format(_("Downloading update: %u%%"), percent));
        }
        else
            m_gauge->Pulse();
        return;
    }
    // A finished job is handled once; with the timer running, each tick would go through the code
    // below again.
    m_timer.Stop();
    m_gauge->Hide();
    Layout();
    if (m_job->isDownload)
    {
        if (m_job->succeeded)
        {
            // This way out does not pass through CloseWithoutInstalling, so the check box is saved
            // here.
            SetAutoUpdateCheckEnabled(*wxConfigBase::Get(), m_autoCheck->GetValue());
            if (IsModal())
                EndModal(wxID_OK);
            else
                SetReturnCode(wxID_OK);
            return;
        }
        // Returns to the offer, so the user can retry, skip or leave.
        SetMessage(_("Could not download the update. Please try again."));
        m_update->Enable();
        m_skip->Enable();
        m_later->SetLabel(_("&Later"));
        return;
    }
    // Update and Skip are still disabled here, which leaves closing as the way on.
    if (!m_job->succeeded)
    {
        SetMessage(_("Unable to retrieve update information."));
        m_later->SetLabel(_("&Close"));
        return;
    }
    // Reached only by a successful check, whether or not it found a newer version; a failed one
    // leaves the stored time alone.
    WriteUpdateTime(*wxConfigBase::Get(), kLastCheckKey, std::time(nullptr));
    m_offerInfo = m_job->info;
    m_isNewer = IsNewerVersion(m_offerInfo.version, GetCurrentVersion());
    if (!m_isNewer)
    {
        SetMessage(_("You are using the latest version of Quillmark."));
        m_later->SetLabel(_("&Close"));
        return;
    }
    // Stays set if a download fails later, so the offer still counts as made.
    m_offered = true;
    const wxString version(m_offerInfo.version);
    SetMessage(wxString::Format(_("Quillmark %s is available"), version));
    m_notes->SetValue(wxString(BuildWhatsNewText(m_offerInfo, GetCurrentVersion())));
    if (!m_offerInfo.detailsUrl.empty())
    {
        m_details->SetLabel(wxString::Format(_("More about version %s on the website"), version));
        m_details->Show();
    }
    // Where the update can't be installed, the button disappears, but the notes, the website
    // button and Skip remain usable.
    m_update->Show(CanInstall());
    m_update->Enable(CanInstall());
    m_skip->Enable();
    Layout();
}

bool UpdateDialog::CanInstall() const
{
    return m_environment.portable || m_environment.installerRunsHere;
}
