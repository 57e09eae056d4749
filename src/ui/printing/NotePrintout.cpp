#include "ui/printing/NotePrintout.h"

#include "ui/printing/PrintSteps.h"
#include "ui/printing/UnderlinedTextDC.h"

#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/graphics.h>
#include <wx/math.h>
#ifdef __WXGTK__
#include <cairo.h>
#endif

void NotePrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    // Before pagination the base reports pages 1 to -1, which the print
    // dialog takes for the range "1-1".
    // A stopped job is told of one page, which it never draws.
    if (m_jobStopped)
    {
        *minPage = *maxPage = *selPageFrom = *selPageTo = 1;
        return;
    }
    if (m_cancelled || !HasPage(1))
    {
        *minPage = *maxPage = *selPageFrom = *selPageTo = 0;
        return;
    }
    wxHtmlPrintout::GetPageInfo(minPage, maxPage, selPageFrom, selPageTo);
}

void NotePrintout::OnPreparePrinting()
{
    MatchThePrinter();
    Paginate();
}

void NotePrintout::Paginate()
{
    m_cancelled = false;
    PrintSteps::Session session(m_marks);
    wxHtmlPrintout::OnPreparePrinting();
    if (!session.Cancelled())
        return;
    m_cancelled = true;
    StopJob();
    // The preview window (which disabled the others) closes once the paint that paginated is over.
    wxPrintPreviewBase* preview = IsPreview() ? GetPreview() : nullptr;
    if (auto* frame = preview ? dynamic_cast<wxFrame*>(preview->GetFrame()) : nullptr)
        frame->CallAfter(
            [frame = wxWeakRef<wxFrame>(frame)]
            {
                if (frame)
                    frame->Close(true);
            });
}

void NotePrintout::StopJob()
{
    if (IsPreview() || !m_jobStop || m_jobStopped)
        return;
    m_jobStop();
    m_jobStopped = true;
}

bool NotePrintout::HasPage(int page)
{
    return !m_cancelled && wxHtmlPrintout::HasPage(page);
}

void NotePrintout::SetSteppedHtml(const wxString& html)
{
    SetHtmlText(PrintSteps::Mark(html, m_marks), wxEmptyString, true);
}

bool NotePrintout::OnPrintPage(int page)
{
    MatchThePrinter();
    wxDC* printer = GetDC();
    // The job's DC draws underlines out of proportion.
    std::unique_ptr<wxDC> pageDC = printer ? UnderlinedTextDC::For(*printer) : nullptr;
    if (!pageDC)
        return wxHtmlPrintout::OnPrintPage(page);
    SetDC(pageDC.get());
    const bool printed = wxHtmlPrintout::OnPrintPage(page);
    SetDC(printer);
    return printed;
}

void NotePrintout::MatchThePrinter()
{
    // The preview takes the page's pixels from a paper table rounded
    // differently from the printer's: both from the millimetres.
    int widthMm = 0, heightMm = 0, ppiX = 0, ppiY = 0;
    GetPageSizeMM(&widthMm, &heightMm);
    GetPPIPrinter(&ppiX, &ppiY);
    if (widthMm > 0 && heightMm > 0 && ppiX > 0 && ppiY > 0)
        SetPageSizePixels(wxRound(widthMm * ppiX / 25.4), wxRound(heightMm * ppiY / 25.4));
#ifdef __WXGTK__
    wxDC* dc = GetDC();
    wxGraphicsContext* context = dc ? dc->GetGraphicsContext() : nullptr;
    auto* cairo = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
    if (!cairo)
        return;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cairo, options);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
#endif
}
