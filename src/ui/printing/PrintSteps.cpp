#include "ui/printing/PrintSteps.h"

#include "ui/notepane/PreviewPageCutter.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/html/m_templ.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/time.h>

namespace PrintSteps
{
namespace
{
constexpr size_t PartLength = 16 * 1024;
// Texts with this many marks show the dialog from the first step.
constexpr int LargeMarks = 24;
constexpr long SlowMs = 300;
// The longest a step of the layout or pagination runs between updates.
constexpr long StepMs = 25;

Session*& Current()
{
    static Session* session = nullptr;
    return session;
}

} // namespace

wxString Mark(const wxString& html, int& marks)
{
    marks = 0;
    PreviewPageCutter cutter(html);
    wxString marked;
    marked.reserve(html.length() + html.length() / PartLength * 10 + 16);
    size_t last = 0;
    while (!cutter.AtEnd())
    {
        const size_t end = cutter.Next(PartLength);
        if (end <= last || end > html.length())
            break;
        marked.append(html, last, end - last);
        last = end;
        if (!cutter.AtEnd())
        {
            marked.append("<qmstep>");
            ++marks;
        }
    }
    marked.append(html, last, wxString::npos);
    return marked;
}

Session::Session(int marks)
    : m_marks(marks), m_start(wxGetLocalTimeMillis().ToLong()), m_last(m_start)
{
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
    m_last = now;
    if (!m_dialog && (m_marks >= LargeMarks || now - m_start >= SlowMs))
        m_dialog = std::make_unique<wxProgressDialog>(_("Print"), _("Preparing the pages..."), 1000,
                                                      wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                                      wxPD_CAN_ABORT | wxPD_APP_MODAL);
    if (m_dialog && !m_dialog->Update(std::clamp(permille, 0, 999)))
        m_cancelled = true;
    // Input handled in the update may have ended the session.
    m_last = wxGetLocalTimeMillis().ToLong();
    return !m_cancelled;
}

bool Session::Step()
{
    ++m_done;
    return Update(static_cast<int>(static_cast<long long>(ParsePermille) * m_done / (m_marks + 1)));
}

void CancelRunning()
{
    if (Session* session = Current())
        session->Cancel();
}

namespace
{
bool StepTag(wxHtmlWinParser& parser)
{
    Session* session = Current();
    if (session && !session->Step())
        parser.StopParsing();
    return false;
}
} // namespace
} // namespace PrintSteps

TAG_HANDLER_BEGIN(QMSTEP, "QMSTEP")
TAG_HANDLER_PROC(WXUNUSED(tag))
{
    return PrintSteps::StepTag(*m_WParser);
}
TAG_HANDLER_END(QMSTEP)

TAGS_MODULE_BEGIN(QuillmarkPrintSteps)
TAGS_MODULE_ADD(QMSTEP)
TAGS_MODULE_END(QuillmarkPrintSteps)
