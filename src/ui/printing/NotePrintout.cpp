/*
 * Paginates an HTML document in steps that can show progress and be cancelled, then draws single
 * pages from the result. Paginate parses the document in parts, lays out its top-level blocks,
 * checks the width and records the page breaks; PrintPage later draws the stretch between two
 * neighbouring breaks. m_blocks caches each block's extent and the formatting in force before it,
 * so that finding a break or drawing a page touches only nearby blocks. It points into m_cells, so
 * the two must be replaced together. A false result from a pagination step means cancelled, never
 * merely "no pages".
 */
#include "ui/printing/NotePrintout.h"

#include "ui/notepane/PreviewHtmlParser.h"
#include "ui/notepane/PreviewPageCutter.h"
#include "ui/printing/PrintSteps.h"
#include "ui/printing/UnderlinedTextDC.h"

#include <algorithm>
#include <climits>
#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/html/htmlcell.h>
#include <wx/infobar.h>
#include <wx/intl.h>
#include <wx/math.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/weakref.h>
#ifdef __WXGTK__
#include <cairo.h>
#endif

namespace
{
// Pixels of the layout per CSS pixel at 96 dots per inch, as the framework's
// printouts scale them.
constexpr double ScreenDpi = 96.0;
// Parts of about this many characters of HTML are parsed at a time.
constexpr size_t PartLength = 4 * 1024;
// The thousandths of the progress after the layout.
constexpr int LaidOutPermille = 850;

// What each colour cell changes when drawn, found by drawing it once
// unseen into a state of colours no page has.
class ColourProbe
{
public:
    // One pixel is enough: cells are only drawn unseen here, but they need a valid DC. The bitmap
    // is declared before the DC that selects it, so it is also destroyed after it.
    ColourProbe() : m_bitmap(1, 1), m_dc(m_bitmap) { m_info.SetStyle(&m_style); }

    // Bits: 1 text colour, 2 solid background, 4 transparent background.
    int Effects(wxHtmlCell& cell)
    {
        const wxColour unused(1, 2, 3, 4);
        wxHtmlRenderingState& state = m_info.GetState();
        state.SetFgColour(unused);
        state.SetBgColour(unused);
        state.SetBgMode(wxBRUSHSTYLE_INVALID);
        cell.DrawInvisible(m_dc, 0, 0, m_info);
        // A state that still holds the unused value was not touched by the cell. One that sets the
        // text colour and a solid background gives 1 + 2 = 3.
        int effects = state.GetFgColour() != unused ? 1 : 0;
        if (state.GetBgMode() == wxBRUSHSTYLE_SOLID)
            effects |= 2;
        else if (state.GetBgMode() == wxBRUSHSTYLE_TRANSPARENT)
            effects |= 4;
        return effects;
    }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
    wxDefaultHtmlRenderingStyle m_style;
    wxHtmlRenderingInfo m_info;
};

// Walks a block's cells in drawing order: where they lie relative to the
// block's top, and the last cells that set the font and colours.
void Walk(wxHtmlCell* cell, int y, NotePrintout::Block& block, NotePrintout::Formatting& formatting,
          ColourProbe& probe)
{
    for (wxHtmlCell* c = cell->GetFirstChild(); c; c = c->GetNext())
    {
        // A cell's position is relative to its parent, so the offsets add up on the way down.
        // Children may reach beyond their parent's box, which is why the extent is taken from all
        // of them.
        const int top = y + c->GetPosY();
        block.top = std::min(block.top, top);
        block.bottom = std::max(block.bottom, top + c->GetHeight());
        if (c->IsFormattingCell())
        {
            if (dynamic_cast<wxHtmlFontCell*>(c))
                formatting.font = c;
            else if (dynamic_cast<wxHtmlColourCell*>(c))
            {
                // Each effect remembers its own last cell, because a later text colour does not
                // undo an earlier background. One cell with two effects fills two slots with the
                // same order number.
                const int effects = probe.Effects(*c);
                for (int bit = 0; bit < 3; ++bit)
                    if (effects & (1 << bit))
                        formatting.colours[bit] = {c, formatting.order};
            }
            ++formatting.order;
        }
        Walk(c, top, block, formatting, probe);
    }
}
} // namespace

NotePrintout::NotePrintout(const wxString& title) : wxHtmlPrintout(title) {}

NotePrintout::~NotePrintout() = default;

void NotePrintout::SetMargins(const wxPageSetupDialogData& setup)
{
    // Order: top, bottom, left, right, in millimetres. Paginate and PrintPage index the array by
    // it.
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
    PrintSteps::Session session(m_document.length());
    if (!Paginate(session))
        EndCancelled();
}

bool NotePrintout::MapPage(wxDC& dc, PageGeometry& page)
{
    int pageWidth = 0, pageHeight = 0, printerX = 0, printerY = 0, screenX = 0, screenY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPageSizeMM(&page.widthMm, &page.heightMm);
    GetPPIPrinter(&printerX, &printerY);
    GetPPIScreen(&screenX, &screenY);
    if (pageWidth <= 0 || pageHeight <= 0 || page.widthMm <= 0 || page.heightMm <= 0 || printerY <= 0 ||
        screenY <= 0)
        return false;
    int dcWidth = 0, dcHeight = 0;
    dc.GetSize(&dcWidth, &dcHeight);
    // Lets the rest of the code work in page pixels whatever the DC's size: a preview bitmap 620
    // wide for a page of 2480 gets a scale of 0.25.
    dc.SetUserScale(static_cast<double>(dcWidth) / pageWidth, static_cast<double>(dcHeight) / pageHeight);
    page.perMmX = static_cast<float>(pageWidth) / page.widthMm;
    page.perMmY = static_cast<float>(pageHeight) / page.heightMm;
    page.pixelScale = printerY / ScreenDpi;
    page.fontScale = static_cast<double>(printerY) / screenY;
    return true;
}

bool NotePrintout::Paginate(PrintSteps::Session& session)
{
    // A preview can paginate again, so every result starts afresh. The blocks go before the cells
    // they point to, and with no breaks HasPage is false, so nothing is drawn meanwhile.
    m_cancelled = false;
    m_breaks.clear();
    m_blocks.clear();
    m_cells.reset();

    wxDC* dc = GetDC();
    PageGeometry page;
    // No usable page is not a cancellation: the result is true with no breaks, and GetPageInfo
    // then reports zero pages.
    if (!dc || !MapPage(*dc, page))
        return true;
    // For example, 2480 pixels over 210 mm with side margins of 10 mm each leave 190 mm, or 2243
    // pixels.
    const int width = static_cast<int>(page.perMmX * (page.widthMm - m_margins[2] - m_margins[3]));
    const int height = static_cast<int>(page.perMmY * (page.heightMm - m_margins[0] - m_margins[1]));
    if (width <= 0 || height <= 0)
        return true;
    const double pixelScale = page.pixelScale;
    const double fontScale = page.fontScale;

    if (!Parse(session, *dc, pixelScale, fontScale))
        return false;
    if (!m_cells)
        return true;
    m_cells->SetIndent(0, wxHTML_INDENT_ALL, wxHTML_UNITS_PIXELS);
    if (!LayOut(session, width))
        return false;
    // The order matters: SetHtmlCell lays the page out at the width given to SetSize, with the DC
    // set before. The renderer does not own the cells; m_cells must outlive its use of them. Only
    // after this is the page's own width known for CheckFit.
    m_renderer.SetDC(dc, pixelScale, fontScale);
    m_renderer.SetSize(width, height);
    m_width = width;
    m_renderer.SetHtmlCell(*m_cells);
    if (!CheckFit(session, width, m_cells->GetWidth()))
        return false;
    return FindPageBreaks(session, height);
}

bool NotePrintout::Parse(PrintSteps::Session& session, wxDC& dc, double pixelScale, double fontScale)
{
    // The page's head leaves the page open; each part after it adds its cells
    // with the state the whole page would have there.
    PreviewHtmlParser parser(nullptr);
    parser.SetExtentCache(false);
    parser.SetPartsFontScale(fontScale);
    parser.SetFS(&m_fs);
    parser.SetDC(&dc, pixelScale, fontScale);
    parser.SetStandardFonts(m_fontSize, m_normalFace, m_fixedFace);
    PreviewPageCutter cutter(m_document);
    size_t from = cutter.Next(PartLength);
    // A document that fits into the first part is parsed whole, without the parts mode.
    if (cutter.AtEnd())
    {
        m_cells.reset(static_cast<wxHtmlContainerCell*>(parser.Parse(m_document)));
        return session.Update(PrintSteps::ParsePermille);
    }
    parser.BeginParts();
    m_cells.reset(static_cast<wxHtmlContainerCell*>(parser.Parse(m_document.Left(from))));
    if (!parser.InParts())
        return session.Update(PrintSteps::ParsePermille);
    const size_t length = std::max<size_t>(1, m_document.length());
    while (!cutter.AtEnd())
    {
        // Each part starts where the last one ended, so the parts cover the document without gaps
        // or overlaps.
        const size_t to = cutter.Next(PartLength);
        parser.ParsePart(m_document.Mid(from, to - from), dc);
        from = to;
        if (session.Due() &&
            !session.Update(static_cast<int>(static_cast<double>(PrintSteps::ParsePermille) * from / length)))
        {
            // A half-parsed page is of no use: the cells are dropped, and the false result makes
            // Paginate's caller end the job.
            parser.AbortParts();
            m_cells.reset();
            return false;
        }
    }
    parser.FinishParts();
    return session.Update(PrintSteps::ParsePermille);
}

bool NotePrintout::LayOut(PrintSteps::Session& session, int width)
{
    // The page lays out its blocks at its own width; each block laid out
    // beforehand keeps that layout, so that the page's layout only stacks them.
    int blocks = 0;
    // Counted beforehand only to turn the number of finished blocks into a share of the progress.
    for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext())
        ++blocks;
    int done = 0;
    for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext(), ++done)
    {
        c->Layout(width);
        if (session.Due() &&
            !session.Update(
                PrintSteps::ParsePermille +
                static_cast<int>(static_cast<long long>(LaidOutPermille - PrintSteps::ParsePermille) * done /
                                 std::max(1, blocks))))
            return false;
    }
    return true;
}

bool NotePrintout::FindPageBreaks(PrintSteps::Session& session, int pageHeight)
{
    // wxHtmlDCRenderer::FindNextPageBreak() asks every cell of the page for
    // each break; a block that lies wholly above or below the break leaves it
    // where it is, so only the blocks around it are asked, in the same order.
    ColourProbe probe;
    Formatting formatting;
    for (wxHtmlCell* c = m_cells->GetFirstChild(); c; c = c->GetNext())
    {
        Block block;
        block.cell = c;
        // The formatting runs on from block to block; this copy is what the blocks above have set,
        // taken before Walk adds the block's own.
        block.before = formatting;
        block.bottom = c->GetHeight();
        Walk(c, 0, block, formatting, probe);
        // Walk measured from the block's top edge; adding its position turns both ends into
        // coordinates of the page container.
        block.top += c->GetPosY();
        block.bottom += c->GetPosY();
        // The greatest bottom among this block and all before it: bottoms of 100, 300 and 200 give
        // 100, 300 and 300. As it never decreases, Render can search it by bisection, even where a
        // block reaches below its successor.
        block.highestBottom =
            std::max(block.bottom, m_blocks.empty() ? INT_MIN : m_blocks.back().highestBottom);
        m_blocks.push_back(block);
        if (session.Due() && !session.Update(LaidOutPermille))
            return false;
    }
    // The counterpart from the end, the least top among this block and all after it: tops of 0,
    // 120 and 90 give 0, 90 and 90. Once it passes a limit, no later block can start above that
    // limit, so the loops may stop there.
    for (size_t i = m_blocks.size(); i-- > 0;)
        m_blocks[i].lowestTop =
            std::min(m_blocks[i].top, i + 1 < m_blocks.size() ? m_blocks[i + 1].lowestTop : INT_MAX);

    const int total = m_cells->GetHeight();
    const int origin = m_cells->GetPosY();
    size_t first = 0;
    // The list holds one break more than there are pages: a height of 2500 on pages of 1000, with
    // no break moved, gives 0, 1000, 2000 and 3000, three pages. Position 0 never ends the loop,
    // so an empty document still gets one page.
    for (int pos = 0;;)
    {
        m_breaks.push_back(pos);
        if (pos != 0 && pos >= total)
            break;
        // These blocks end above the page and cannot matter again, since positions only grow;
        // first therefore never goes back.
        while (first < m_blocks.size() && m_blocks[first].bottom <= pos - origin)
            ++first;
        int next = pos + pageHeight - origin;
        bool moved = false;
        // The call stands left of the "||", so every block in range is asked even after one has
        // moved the break. Each may lower next, which also narrows the range for the following
        // ones.
        for (size_t i = first; i < m_blocks.size() && m_blocks[i].lowestTop < next; ++i)
            moved = m_blocks[i].cell->AdjustPagebreak(&next, pageHeight) || moved;
        next += origin;
        // A break moved back to the page's start or above it makes no headway, and going on would
        // loop for ever.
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

bool NotePrintout::CheckFit(PrintSteps::Session& session, int areaWidth, int docWidth)
{
    if (docWidth <= areaWidth)
        return true;
    // The progress dialog must be gone before a message box or the info bar asks for attention.
    session.CloseDialog();
    if (wxPrintPreviewBase* preview = IsPreview() ? GetPreview() : nullptr)
    {
        wxFrame* frame = dynamic_cast<wxFrame*>(preview->GetFrame());
        wxSizer* sizer = frame ? frame->GetSizer() : nullptr;
        if (!sizer)
            return true;
        // Kept between paginations, so that a repeated one shows its message in the same bar
        // instead of adding another.
        if (!m_fitBar)
        {
            m_fitBar = new wxInfoBar(frame);
            sizer->Add(m_fitBar.get(), wxSizerFlags().Expand());
        }
        m_fitBar->ShowMessage(_("This document doesn't fit on the page horizontally and "
                                "will be truncated when it is printed."),
                              wxICON_WARNING);
        return true;
    }
    wxMessageDialog dialog(nullptr,
                           wxString::Format(_("The document \"%s\" doesn't fit on the page "
                                              "horizontally and will be truncated if printed.\n"
                                              "\n"
                                              "Would you like to proceed with printing it nevertheless?"),
                                            GetTitle()),
                           _("Printing"), wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION);
    dialog.SetExtendedMessage(_("If possible, try changing the layout parameters to "
                                "make the printout more narrow."));
    dialog.SetOKLabel(wxID_PRINT);
    // Cancel is the default button. It yields false, which ends the job the same way as Cancel in
    // the progress dialog.
    return dialog.ShowModal() != wxID_CANCEL;
}

void NotePrintout::EndCancelled()
{
    m_cancelled = true;
    m_breaks.clear();
    m_blocks.clear();
    StopJob();
    // The preview window (which disabled the others) closes once the paint that paginated is over.
    wxPrintPreviewBase* preview = IsPreview() ? GetPreview() : nullptr;
    if (auto* frame = preview ? dynamic_cast<wxFrame*>(preview->GetFrame()) : nullptr)
        frame->CallAfter(
            [frame = wxWeakRef<wxFrame>(frame)]
            {
                // The call runs later from the event loop, and the frame may be destroyed by then;
                // the weak reference is null in that case. Close(true) leaves the window no veto.
                if (frame)
                    frame->Close(true);
            });
}

void NotePrintout::StopJob()
{
    // Works once, and only for a real print job that was given a way to stop. Otherwise
    // m_jobStopped stays false.
    if (IsPreview() || !m_jobStop || m_jobStopped)
        return;
    m_jobStop();
    m_jobStopped = true;
}

bool NotePrintout::HasPage(int page)
{
    // Page n lies between breaks n - 1 and n, so both must exist: four breaks allow pages 1 to 3.
    return !m_cancelled && page > 0 && static_cast<size_t>(page) < m_breaks.size();
}

void NotePrintout::SetSteppedHtml(const wxString& html)
{
    m_document = html;
}

void NotePrintout::TakeSteppedHtml(wxString& html)
{
    // Swapped rather than copied, as the HTML can be large; the caller's string is empty
    // afterwards.
    m_document.swap(html);
    html.clear();
}

bool NotePrintout::OnPrintPage(int page)
{
    // Repeated for each page, because the page must have the pixel size it was paginated with and
    // its DC the same font options.
    MatchThePrinter(*this);
    wxDC* printer = GetDC();
    // The job's DC draws underlines out of proportion.
    std::unique_ptr<wxDC> pageDC = printer ? UnderlinedTextDC::For(*printer) : nullptr;
    if (!pageDC)
        return PrintPage(page);
    SetDC(pageDC.get());
    const bool printed = PrintPage(page);
    // The printout must get its own DC back before pageDC is destroyed at the end of this
    // function.
    SetDC(printer);
    return printed;
}

bool NotePrintout::PrintPage(int page)
{
    wxDC* dc = GetDC();
    // False tells the framework to abandon the job, so it is kept for an unusable DC; a page that
    // does not exist just draws nothing.
    if (!dc || !dc->IsOk())
        return false;
    if (!HasPage(page))
        return true;
    PageGeometry geometry;
    if (!MapPage(*dc, geometry))
        return true;
    // The DC can differ from the one used for pagination, so the renderer is pointed at this one
    // before drawing.
    m_renderer.SetDC(dc, geometry.pixelScale, geometry.fontScale);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    Render(*dc, static_cast<int>(geometry.perMmX * m_margins[2]),
           static_cast<int>(geometry.perMmY * m_margins[0]), m_breaks[page - 1], m_breaks[page]);
    return true;
}

void NotePrintout::Render(wxDC& dc, int x, int y, int from, int to)
{
    // wxHtmlDCRenderer::Render() draws the page's cells and passes every
    // other cell of the page unseen for its font and colours: here only the
    // blocks around the page are drawn, after the last font and colours the
    // blocks above it set.
    const wxColour background = m_cells->GetBackgroundColour();
    // A page background needs the library's own drawing, and without blocks there is nothing to
    // choose from.
    if (m_blocks.empty() || background.IsOk())
    {
        m_renderer.Render(x, y, from, to);
        return;
    }
    const int height = to - from;
    dc.SetBrush(*wxWHITE_BRUSH);
    // Blocks that straddle a break are drawn on both pages; the clip cuts off what belongs to the
    // other one.
    wxDCClipper clip(dc, x, y, m_width, height);
    wxDefaultHtmlRenderingStyle style;
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    const int left = x + m_cells->GetPosX();
    // Places layout position "from" at y: with from 1000 and y 118 the container starts at -882,
    // if its own position is 0.
    const int top = y - from + m_cells->GetPosY();
    const int viewTop = y, viewBottom = y + height;
    // The first block that, alone or through one before it, reaches below the page's top. With
    // bottoms at 400, 1000 and 1600 and a page from 1000 it is the third: a block ending exactly
    // at the break belongs to the page above.
    const auto start = std::upper_bound(m_blocks.begin(), m_blocks.end(), viewTop - top,
                                        [](int at, const Block& b) { return at < b.highestBottom; });
    if (start == m_blocks.end())
        return;
    const Formatting& before = start->before;
    if (before.font)
        before.font->DrawInvisible(dc, left, top, info);
    std::vector<std::pair<long, wxHtmlCell*>> colours;
    for (const auto& [cell, order] : before.colours)
        if (cell)
            colours.emplace_back(order, cell);
    // Replayed in document order, so that a later cell overrides an earlier one as it would in a
    // full drawing. Sorting also puts the two entries of a cell with two effects side by side, and
    // unique keeps one.
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    for (const auto& [order, cell] : colours)
        cell->DrawInvisible(dc, left, top, info);
    for (auto it = start; it != m_blocks.end() && it->lowestTop + top <= viewBottom; ++it)
    {
        wxHtmlCell* cell = it->cell;
        // A block outside the page is still passed unseen, because its fonts and colours carry
        // over to the blocks after it.
        if (top + cell->GetPosY() <= viewBottom && top + cell->GetPosY() + cell->GetHeight() > viewTop)
            cell->Draw(dc, left, top, viewTop, viewBottom, info);
        else
            cell->DrawInvisible(dc, left, top, info);
    }
}

void NotePrintout::MatchThePrinter(wxPrintout& printout)
{
    // The preview takes the page's pixels from a paper table rounded
    // differently from the printer's: both from the millimetres.
    int widthMm = 0, heightMm = 0, ppiX = 0, ppiY = 0;
    printout.GetPageSizeMM(&widthMm, &heightMm);
    printout.GetPPIPrinter(&ppiX, &ppiY);
    // 210 by 297 mm at 300 dots per inch give 2480 by 3508 pixels.
    if (widthMm > 0 && heightMm > 0 && ppiX > 0 && ppiY > 0)
        printout.SetPageSizePixels(wxRound(widthMm * ppiX / 25.4), wxRound(heightMm * ppiY / 25.4));
#ifdef __WXGTK__
    wxDC* dc = printout.GetDC();
    wxGraphicsContext* context = dc ? dc->GetGraphicsContext() : nullptr;
    auto* cairo = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
    if (!cairo)
        return;
    // Hinting rounds glyph shapes and advances to the device's pixels, so text widths would depend
    // on the resolution and lines could break differently in preview and print. The context's
    // other font options are read first and kept.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cairo, options);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
#endif
}
