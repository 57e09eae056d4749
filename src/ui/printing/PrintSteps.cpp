/*
 * Paces work that runs in pieces: Due compares the clock with the end of the last Update, and
 * Update opens the dialog once the text is large or enough time has gone by, shows the progress,
 * and turns the dialog's Cancel into a flag that stays set. The first live session is held in a
 * static pointer, through which CancelRunning reaches it.
 */
#include "ui/printing/PrintSteps.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/time.h>

namespace PrintSteps
{
namespace
{
// Texts this long show the dialog from the first step.
constexpr size_t LargeLength = 384 * 1024;
constexpr long SlowMs = 300;
// The longest a step runs between updates of the dialog.
constexpr long StepMs = 25;

Session*& Current()
{
    static Session* session = nullptr;
    return session;
}
} // namespace

Session::Session(size_t length) : m_length(length), m_start(wxGetLocalTimeMillis().ToLong()), m_last(m_start)
{
    // A session begun while another lives is not registered, so CancelRunning stops the outer one.
    if (!Current())
        Current() = this;
}

Session::~Session()
{
    if (Current() == this)
        Current() = nullptr;
}

bool Session::Due() const
{
    return wxGetLocalTimeMillis().ToLong() - m_last >= StepMs;
}

bool Session::Update(int permille)
{
    if (m_cancelled)
        return false;
    const long now = wxGetLocalTimeMillis().ToLong();
    if (!m_dialog && (m_length >= LargeLength || now - m_start >= SlowMs))
        m_dialog = std::make_unique<wxProgressDialog>(_("Print"), _("Preparing the pages..."), 1000,
                                                      wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                                      wxPD_CAN_ABORT | wxPD_APP_MODAL);
    // At 1000, its maximum, a dialog without wxPD_AUTO_HIDE would wait for the user to close it,
    // so progress stops at 999.
    if (m_dialog && !m_dialog->Update(std::clamp(permille, 0, 999)))
        m_cancelled = true;
    // Read anew, so that time spent in the dialog does not count as work in Due.
    m_last = wxGetLocalTimeMillis().ToLong();
    return !m_cancelled;
}

void Session::CloseDialog()
{
    m_dialog.reset();
}

void CancelRunning()
{
    if (Session* session = Current())
        session->Cancel();
}
} // namespace PrintSteps
