#include "ui/printing/NotePrintout.h"

#include "ui/printing/PrintSteps.h"
#include "ui/printing/UnderlinedTextDC.h"

#include <algorithm>
#include <climits>
#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/html/htmlcell.h>
#include <wx/math.h>
#include <wx/weakref.h>
#ifdef __WXGTK__
#include <cairo.h>
#endif

namespace
{
// Pixels of the layout per CSS pixel at 96 dots per inch, as the framework's
// printouts scale them.
constexpr double ScreenDpi = 96.0;
// The thousandths of the progress after the layout.
constexpr int LaidOutPermille = 850;

// Where a block and everything inside it lie, relative to the block's top.
struct Extent
{
    int top = 0;
    int bottom = 0;
};

void Widen(const wxHtmlCell* cell, int y, Extent& extent)
{
    for (const wxHtmlCell* c = cell->GetFirstChild(); c; c = c->GetNext())
    {
        const int top = y + c->GetPosY();
        extent.top = std::min(extent.top, top);
        extent.bottom = std::max(extent.bottom, top + c->GetHeight());
        Widen(c, top, extent);
    }
}

Extent ExtentOf(const wxHtmlCell* block)
{
    Extent extent{0, block->GetHeight()};
    Widen(block, 0, extent);
    return extent;
}
} // namespace

NotePrintout::NotePrintout(const wxString& title) : wxHtmlPrintout(title) {}

NotePrintout::~NotePrintout()
{
    // The renderer does not own the cells it was given.
    m_renderer.SetDC(nullptr);
}

void NotePrintout::SetMargins(const wxPageSetupDialogData& setup)
{
    m_margins[0] = setup.GetMarginTopLeft().y;
    m_margins[1] = setup.GetMarginBottomRight().y;
    m_margins[2] = setup.GetMarginTopLeft().x;
    m_margins[3] = setup.GetMarginBottomRight().x;
}

void NotePrintout::SetStandardFonts(int size, const wxString& normalFace, const wxString& fixedFace)
{
    m_fontSize = size;
    m_normalFace = normalFace;
    m_fixedFace = fixedFace;
}

void NotePrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    // A stopped job is told of one page, which it never draws.
    if (m_jobStopped)
    {
        *minPage = *maxPage = *selPageFrom = *selPageTo = 1;
        return;
    }
    // Before pagination the print dialog would take pages 1 to -1 for "1-1".
    if (m_cancelled || !HasPage(1))
    {
        *minPage = *maxPage = *selPageFrom = *selPageTo = 0;
        return;
    }
    *minPage = *selPageFrom = 1;
    *maxPage = *selPageTo = static_cast<int>(m_breaks.size()) - 1;
}

void NotePrintout::OnPreparePrinting()
{
    MatchThePrinter(*this);
    PrintSteps::Session session(m_marks);
    if (!Paginate(session))
        EndCancelled();
}

bool NotePrintout::Paginate(PrintSteps::Session& session)
{
    m_cancelled = false;
    m_breaks.clear();
    m_renderer.SetDC(nullptr);
    m_cells.reset();

    int pageWidth = 0, pageHeight = 0, widthMm = 0, heightMm = 0, dcWidth = 0, dcHeight = 0;
    int printerX = 0, printerY = 0, screenX = 0, screenY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPageSizeMM(&widthMm, &heightMm);
    GetPPIPrinter(&printerX, &printerY);
    GetPPIScreen(&screenX, &screenY);
    wxDC* dc = GetDC();
    if (!dc || pageWidth <= 0 || pageHeight <= 0 || widthMm <= 0 || heightMm <= 0 || printerY <= 0 ||
        screenY <= 0)
        return true;
    dc->GetSize(&dcWidth, &dcHeight);
    dc->SetUserScale(static_cast<double>(dcWidth) / pageWidth, static_cast<double>(dcHeight) / pageHeight);
    const float perMmX = static_cast<float>(pageWidth) / widthMm;
    const float perMmY = static_cast<float>(pageHeight) / heightMm;
    const int width = static_cast<int>(perMmX * (widthMm - m_margins[2] - m_margins[3]));
    const int height = static_cast<int>(perMmY * (heightMm - m_margins[0] - m_margins[1]));
    if (width <= 0 || height <= 0)
        return true;
    const double pixelScale = printerY / ScreenDpi;
    const double fontScale = static_cast<double>(printerY) / screenY;

    m_parser = std::make_unique<wxHtmlWinParser>();
    m_parser->SetFS(&m_fs);
    m_parser->SetDC(dc, pixelScale, fontScale);
    m_parser->SetStandardFonts(m_fontSize, m_normalFace, m_fixedFace);
    m_cells.reset(static_cast<wxHtmlContainerCell*>(m_parser->Parse(m_document)));
    m_parser.reset();
    if (session.Cancelled() || !session.Update(PrintSteps::ParsePermille))
        return false;
    if (!m_cells)
        return true;
    m_cells->SetIndent(0, wxHTML_INDENT_ALL, wxHTML_UNITS_PIXELS);
    if (!LayOut(session, width))
        return false;
    m_renderer.SetDC(dc, pixelScale, fontScale);
    m_renderer.SetSize(width, height);
    m_renderer.SetHtmlCell(*m_cells);
    const bool ok = FindPageBreaks(session, height);
    if (getenv("QM_DEBUG_PRINT")) { int n = 0; for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext()) ++n;
        fprintf(stderr, "w %d h %d total %d blocks %d breaks %zu first child h %d\n", width, height, m_cells->GetHeight(), n, m_breaks.size(), m_cells->GetFirstChild() ? m_cells->GetFirstChild()->GetHeight() : -1); }
    return ok;
}

bool NotePrintout::LayOut(PrintSteps::Session& session, int width)
{
    // The page lays out its blocks at its own width; each block laid out
    // beforehand keeps that layout, so that the page's layout only stacks them.
    int blocks = 0;
    for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext())
        ++blocks;
    int done = 0;
    for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext(), ++done)
    {
        c->Layout(width);
        if (session.Due() &&
            !session.Update(PrintSteps::ParsePermille +
                            static_cast<int>(static_cast<long long>(LaidOutPermille - PrintSteps::ParsePermille) *
                                             done / std::max(1, blocks))))
            return false;
    }
    return true;
}

bool NotePrintout::FindPageBreaks(PrintSteps::Session& session, int pageHeight)
{
    // wxHtmlDCRenderer::FindNextPageBreak() asks every cell of the page for
    // each break; a block that lies wholly above or below the break leaves it
    // where it is, so only the blocks around it are asked, in the same order.
    std::vector<const wxHtmlCell*> blocks;
    std::vector<Extent> extents;
    for (const wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext())
    {
        Extent extent = ExtentOf(c);
        extent.top += c->GetPosY();
        extent.bottom += c->GetPosY();
        blocks.push_back(c);
        extents.push_back(extent);
        if (session.Due() && !session.Update(LaidOutPermille))
            return false;
    }
    // The lowest top of the blocks from each one on.
    std::vector<int> lowestTop(blocks.size() + 1, INT_MAX);
    for (size_t i = blocks.size(); i-- > 0;)
        lowestTop[i] = std::min(lowestTop[i + 1], extents[i].top);

    const int total = m_cells->GetHeight();
    const int origin = m_cells->GetPosY();
    size_t first = 0;
    for (int pos = 0;;)
    {
        m_breaks.push_back(pos);
        if (pos != 0 && pos >= total)
            break;
        while (first < blocks.size() && extents[first].bottom <= pos)
            ++first;
        int next = pos + pageHeight - origin;
        bool moved = false;
        for (size_t i = first; i < blocks.size() && lowestTop[i] < next; ++i)
            moved = blocks[i]->AdjustPagebreak(&next, pageHeight) || moved;
        next += origin;
        if (moved && next <= pos)
            break;
        pos = next;
        if (session.Due() &&
            !session.Update(LaidOutPermille + 50 +
                            static_cast<int>(100LL * std::min(pos, total) / std::max(1, total))))
            return false;
    }
    return session.Update(1000);
}

void NotePrintout::EndCancelled()
{
    m_cancelled = true;
    m_breaks.clear();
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
    return !m_cancelled && page > 0 && static_cast<size_t>(page) < m_breaks.size();
}

void NotePrintout::SetSteppedHtml(const wxString& html)
{
    m_document = PrintSteps::Mark(html, m_marks);
}

bool NotePrintout::OnPrintPage(int page)
{
    MatchThePrinter(*this);
    wxDC* printer = GetDC();
    // The job's DC draws underlines out of proportion.
    std::unique_ptr<wxDC> pageDC = printer ? UnderlinedTextDC::For(*printer) : nullptr;
    if (!pageDC)
        return PrintPage(page);
    SetDC(pageDC.get());
    const bool printed = PrintPage(page);
    SetDC(printer);
    return printed;
}

bool NotePrintout::PrintPage(int page)
{
    wxDC* dc = GetDC();
    if (!dc || !dc->IsOk())
        return false;
    if (!HasPage(page))
        return true;
    int pageWidth = 0, pageHeight = 0, widthMm = 0, heightMm = 0, dcWidth = 0, dcHeight = 0;
    int printerX = 0, printerY = 0, screenX = 0, screenY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPageSizeMM(&widthMm, &heightMm);
    GetPPIPrinter(&printerX, &printerY);
    GetPPIScreen(&screenX, &screenY);
    if (pageWidth <= 0 || pageHeight <= 0 || widthMm <= 0 || heightMm <= 0 || printerY <= 0 || screenY <= 0)
        return true;
    dc->GetSize(&dcWidth, &dcHeight);
    dc->SetUserScale(static_cast<double>(dcWidth) / pageWidth, static_cast<double>(dcHeight) / pageHeight);
    m_renderer.SetDC(dc, printerY / ScreenDpi, static_cast<double>(printerY) / screenY);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const float perMmX = static_cast<float>(pageWidth) / widthMm;
    const float perMmY = static_cast<float>(pageHeight) / heightMm;
    m_renderer.Render(static_cast<int>(perMmX * m_margins[2]), static_cast<int>(perMmY * m_margins[0]),
                      m_breaks[page - 1], m_breaks[page]);
    return true;
}

void NotePrintout::MatchThePrinter(wxPrintout& printout)
{
    // The preview takes the page's pixels from a paper table rounded
    // differently from the printer's: both from the millimetres.
    int widthMm = 0, heightMm = 0, ppiX = 0, ppiY = 0;
    printout.GetPageSizeMM(&widthMm, &heightMm);
    printout.GetPPIPrinter(&ppiX, &ppiY);
    if (widthMm > 0 && heightMm > 0 && ppiX > 0 && ppiY > 0)
        printout.SetPageSizePixels(wxRound(widthMm * ppiX / 25.4), wxRound(heightMm * ppiY / 25.4));
#ifdef __WXGTK__
    wxDC* dc = printout.GetDC();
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
