#include "ui/printing/PrintSteps.h"

#include "ui/notepane/PreviewPageCutter.h"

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

Session*& Current()
{
    static Session* session = nullptr;
    return session;
}

std::function<void(wxProgressDialog&)>& DialogHook()
{
    static std::function<void(wxProgressDialog&)> hook;
    return hook;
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

Session::Session(int marks) : m_marks(marks), m_start(wxGetLocalTimeMillis().ToLong())
{
    if (!Current())
        Current() = this;
}

Session::~Session()
{
    if (Current() == this)
        Current() = nullptr;
}

bool Session::Step()
{
    if (m_cancelled)
        return false;
    ++m_done;
    if (!m_dialog && (m_marks >= LargeMarks || wxGetLocalTimeMillis().ToLong() - m_start >= SlowMs))
        m_dialog = std::make_unique<wxProgressDialog>(_("Print"), _("Preparing the pages..."), m_marks + 1,
                                                      wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                                      wxPD_CAN_ABORT | wxPD_APP_MODAL);
    if (!m_dialog)
        return true;
    if (!m_dialog->Update(std::min(m_done, m_marks)))
        m_cancelled = true;
    else if (DialogHook())
    {
        DialogHook()(*m_dialog);
        if (m_dialog->WasCancelled())
            m_cancelled = true;
    }
    return !m_cancelled;
}

void SetDialogHook(std::function<void(wxProgressDialog&)> hook)
{
    DialogHook() = std::move(hook);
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
