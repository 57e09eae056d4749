/*
 * Shows a note's Markdown as an HTML page and keeps the window responsive by building long pages
 * piece by piece. Render turns the text into HTML for ShowPage, which shows a short page at once,
 * but of a long one just the first part, leaving the rest to BuildStep in idle events. While
 * m_build is set the page is incomplete: scroll requests wait in it, selecting everything or
 * jumping to the end completes it first, and a new page or font stops it. Cells of replaced long
 * pages are deleted in idle time too. Images load solely from m_resources.
 */
#include "ui/notepane/MarkdownPreview.h"

#include "text/NoteLinks.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/notepane/NoteLinkOpener.h"
#include "ui/notepane/NotePane.h"
#include "ui/notepane/PreviewHtmlParser.h"
#include "ui/notepane/PreviewLayoutHandler.h"
#include "ui/notepane/PreviewPageCutter.h"

#include <algorithm>
#include <chrono>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/html/htmlcell.h>
#include <wx/menu.h>

namespace
{
// Parts of about this many characters of HTML; a page shorter than a few
// parts shows in one go.
constexpr size_t kPartLength = 16 * 1024;
// 65536 characters; shorter pages are never cut.
constexpr size_t kLongPage = 4 * kPartLength;
// An idle step parses parts for about this long.
constexpr std::chrono::milliseconds kStepTime(40);

// Steps through the cell tree depth first: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. Null after the last cell.
const wxHtmlCell* NextCell(const wxHtmlCell* cell)
{
    if (cell->GetFirstChild())
        return cell->GetFirstChild();
    while (cell)
    {
        if (cell->GetNext())
            return cell->GetNext();
        cell = cell->GetParent();
    }
    return nullptr;
}
} // namespace

// A page being built in parts, and the scrolling that waits for it.
struct MarkdownPreview::PageBuild
{
    wxString html;
    // Made from html, so html has to hold the page before this is filled.
    std::optional<PreviewPageCutter> cutter;
    // The start of the next part.
    size_t from = 0;
    // A position in scroll units, asked for while the page may still be too short to reach it.
    std::optional<wxPoint> viewStart;
    // Set while a scroll to the search match is still owed.
    bool match = false;
    // Where the build left the view: a different one is the user's.
    wxPoint leftAt;
};

MarkdownPreview::MarkdownPreview(NotePane* parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxHW_SCROLLBAR_AUTO | wxBORDER_NONE | wxWANTS_CHARS)
{
    SetName(_("Markdown preview"));
    // Our own parser, before any font or handler is given to it.
    delete m_Parser;
    // The base window deletes m_Parser at its end, so the replacement needs no delete here.
    m_Parser = new PreviewHtmlParser(this);
    m_Parser->SetFS(m_FS);
    m_Parser->AddTagHandler(new PreviewLayoutHandler);
    // A font change re-parses the parser's last source, so it needs one.
    SetPage("<html><body></body></html>");
    ApplyBorders();
    // Turns off only the shifting of pixels already on screen; the view still scrolls and is
    // painted anew.
    EnableScrolling(false, false);
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             ApplyBorders();
             event.Skip();
         });
    Bind(wxEVT_HTML_CELL_CLICKED, &MarkdownPreview::OnCellClicked, this);
    Bind(wxEVT_CONTEXT_MENU, &MarkdownPreview::OnContextMenu, this);
    Bind(wxEVT_IDLE, &MarkdownPreview::OnIdle, this);
    Bind(wxEVT_PAINT, &MarkdownPreview::OnPreviewPaint, this);
    // The end of a page still being built is the end of the whole page. The
    // selection keys are the preview's own too, wherever it is shown.
    Bind(wxEVT_KEY_DOWN,
         [this](wxKeyEvent& event)
         {
             const int key = event.GetKeyCode();
             if (event.GetModifiers() == wxMOD_CONTROL && key == 'A')
             {
                 SelectAll();
                 return;
             }
             if (event.GetModifiers() == wxMOD_CONTROL && (key == 'C' || key == WXK_INSERT))
             {
                 CopySelectedText();
                 return;
             }
             // Once the page is complete, Ctrl+End is left to the window's own handling.
             if (m_build && (key == WXK_END || key == WXK_NUMPAD_END) &&
                 event.GetModifiers() == wxMOD_CONTROL)
             {
                 ScrollToEndOfPage();
                 return;
             }
             event.Skip();
         });
    Bind(wxEVT_SCROLLWIN_BOTTOM,
         [this](wxScrollWinEvent& event)
         {
             if (m_build && event.GetOrientation() == wxVERTICAL)
                 ScrollToEndOfPage();
             else
                 event.Skip();
         });
    for (const auto& type : {wxEVT_SCROLLWIN_THUMBRELEASE, wxEVT_SCROLLWIN_THUMBTRACK,
                             wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEDOWN})
        Bind(type,
             [this](wxScrollWinEvent& event)
             {
                 // The scroll itself happens after this handler, so the position is checked in a
                 // later call. By then an idle step may have finished the page, hence the second
                 // look at m_build.
                 event.Skip();
                 if (m_build && event.GetOrientation() == wxVERTICAL)
                     CallAfter(
                         [this]
                         {
                             if (m_build && AtEndOfView())
                                 ScrollToEndOfPage();
                         });
             });
}

// Being within one scroll unit of the end counts, since the view stands on whole units. With units
// of 16, a page of 2000 pixels and a window of 500, a top of 1484 or more is the end.
bool MarkdownPreview::AtEndOfView() const
{
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    return ViewTop() + GetClientSize().y >= GetVirtualSize().y - std::max(1, unitY);
}

void MarkdownPreview::ScrollToEndOfPage()
{
    CompleteBuild();
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY <= 0)
        return;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    // Rounded up so that the last pixels show: 2000 - 500 with units of 16 gives 94, a top of
    // 1504, where rounding down would give 1488 and hide 12 pixels.
    Scroll(x, (GetVirtualSize().y - GetClientSize().y + unitY - 1) / unitY);
}

MarkdownPreview::~MarkdownPreview()
{
    StopBuilding();
    // These pages were taken out of m_Cell, so the base window does not delete them.
    for (wxHtmlContainerCell* page : m_oldPages)
        delete page;
    m_noteFont = wxFont();
    m_saveExternalImages = nullptr;
    m_canSaveExternalImages = nullptr;
    m_resources.reset();
}

MarkdownHtml::RenderOptions MarkdownPreview::CurrentOptions() const
{
    return m_renderOptionsOverride ? *m_renderOptionsOverride : MarkdownHtml::ReadRenderOptions();
}

void MarkdownPreview::ApplyBorders()
{
    SetBorders(FromDIP(CurrentOptions().previewMargin));
}

// 96 DPI is a scale of 1.0, 144 DPI one of 1.5.
double MarkdownPreview::GetScale() const
{
    return GetDPI().y / 96.0;
}

// In DIPs, and at least 1 for a tiny window: a client width of 800 with a margin of 10 leaves 800
// - 20 - 20 = 760.
int MarkdownPreview::GetContentWidth() const
{
    return std::max(1, ToDIP(GetClientSize().x) - 2 * CurrentOptions().previewMargin - 20);
}

bool MarkdownPreview::Render(const wxString& text, const MarkdownHtml::PageColours& colours,
                             const MarkdownHtml::SearchHighlight* highlight,
                             MarkdownImages::ImageProvider provider, bool newResources,
                             std::function<wxString(const wxString&)> externalImageStatus)
{
    StopBuilding();
    const MarkdownHtml::RenderOptions options = CurrentOptions();
    SetBorders(FromDIP(options.previewMargin));
    const int width = GetContentWidth();
    const double scale = GetScale();
    int charWidth = 1;
    {
        wxClientDC dc(this);
        dc.SetFont(m_noteFont.IsOk() ? m_noteFont : GetFont());
        charWidth = std::max(1, ToDIP(dc.GetTextExtent("M").x));
    }
    // The resources belong to one set of measurements. A change in any of them starts a new set,
    // and all the m_last values are recorded together so that the next comparison is against what
    // this page used.
    if (newResources || !m_resources || width != m_lastContentWidth || scale != m_lastScale ||
        options.listIndentWidth != m_lastListIndent || options.quoteIndent != m_lastQuoteIndent ||
        charWidth != m_lastCharWidth)
    {
        m_resources = std::make_unique<MarkdownImages::RenderResources>(scale);
        m_lastContentWidth = width;
        m_lastScale = scale;
        m_lastListIndent = options.listIndentWidth;
        m_lastQuoteIndent = options.quoteIndent;
        m_lastCharWidth = charWidth;
    }
    else
        m_resources->ForgetFailures();
    MarkdownHtml::RenderContext context;
    context.resources = m_resources.get();
    context.imageProvider = std::move(provider);
    context.contentWidth = width;
    context.maxImageHeight = 1200;
    context.charWidth = charWidth;
    context.externalImageStatus = std::move(externalImageStatus);
    // A long page is written into the storage of the one before it: fresh
    // pages of that size cost more than rendering into them.
    wxString html;
    // Render is left with an empty spare; on failure the storage goes back and the cells shown are
    // not replaced.
    html.swap(m_spareSource);
    if (!MarkdownHtml::RenderPage(text, colours, html, highlight, &context, &options))
    {
        m_spareSource.swap(html);
        return false;
    }
    return ShowPage(html);
}

bool MarkdownPreview::SetPage(const wxString& source)
{
    // The source may be the parser's own, which stopping replaces.
    const wxString page(source);
    StopBuilding();
    // Whatever its length, a page given this way is parsed in one go and the storage kept for long
    // pages is released.
    SetPageCells(page, false);
    return true;
}

void MarkdownPreview::SetPageCells(const wxString& source, bool longPage)
{
    // Must come before m_longPage is overwritten, because the flag still describes the page being
    // replaced.
    RetireLongPage();
    m_longPage = longPage;
    if (!longPage)
    {
        // Swapping with a temporary gives the memory back, which clearing the string need not do.
        wxString().swap(m_longSource);
        wxString().swap(m_spareSource);
    }
    // The base method by its full name: this class's SetPage calls SetPageCells and would recurse
    // without end.
    wxHtmlWindow::SetPage(source);
}

// Keeps the larger of the two storages. The page's text is cleared before the swap, so the spare
// is empty when Render takes it, and the smaller storage ends with the caller's string.
void MarkdownPreview::KeepSpare(wxString& page)
{
    if (page.capacity() > m_spareSource.capacity())
    {
        page.clear();
        m_spareSource.swap(page);
    }
}

void MarkdownPreview::RetireLongPage()
{
    // The cells of a long page go in idle steps, not all before the next page.
    if (m_longPage && m_Cell)
    {
        m_oldPages.push_back(m_Cell);
        // Ownership has passed to m_oldPages; with a null m_Cell the base window finds nothing to
        // delete.
        m_Cell = nullptr;
    }
}

// In pixels, while GetViewStart counts in scroll units.
int MarkdownPreview::ViewTop() const
{
    int unitX = 0, unitY = 0, viewX = 0, viewY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    GetViewStart(&viewX, &viewY);
    return viewY * unitY;
}

// Deletes at most 256 blocks per call and tells whether there is more to do. A page of 600 blocks
// takes three calls, of 256, 256 and 88, and the last one deletes the emptied page as well.
bool MarkdownPreview::DeleteOldPages()
{
    if (m_oldPages.empty())
        return false;
    wxHtmlContainerCell* page = m_oldPages.back();
    for (int i = 0; i < 256 && page->GetFirstChild(); ++i)
    {
        wxHtmlCell* block = page->GetFirstChild();
        // Unhooked first, or the container would still point to the deleted block and delete it
        // again.
        page->Detach(block);
        delete block;
    }
    if (!page->GetFirstChild())
    {
        delete page;
        m_oldPages.pop_back();
    }
    return !m_oldPages.empty();
}

bool MarkdownPreview::ShowPage(wxString& html)
{
    StopBuilding();
    if (html.length() < kLongPage)
    {
        SetPageCells(html, false);
        return true;
    }
    auto build = std::make_unique<PageBuild>();
    build->html.swap(html);
    PreviewPageCutter& cutter = build->cutter.emplace(build->html);
    // The first part shows at once: a window's height of text is enough.
    build->from = cutter.Next(kPartLength / 2);
    // The cutter found no place to split, so the page is shown whole like a short one.
    if (cutter.AtEnd())
    {
        SetPageCells(build->html, false);
        return true;
    }
    auto* parser = static_cast<PreviewHtmlParser*>(m_Parser);
    // Has to precede SetPageCells, which makes the parser parse the first part.
    parser->BeginParts();
    SetPageCells(build->html.Left(build->from), true);
    if (!parser->InParts())
        return true;
    m_build = std::move(build);
    // Later steps compare the view with this position to tell whether the user has scrolled.
    GetViewStart(&m_build->leftAt.x, &m_build->leftAt.y);
    return true;
}

void MarkdownPreview::OnIdle(wxIdleEvent& event)
{
    // Building goes before deleting old pages. BuildStep may finish the page and clear m_build, so
    // it is tested again before more idle time is requested.
    if (m_build)
    {
        BuildStep(false);
        if (m_build)
            event.RequestMore();
    }
    else if (DeleteOldPages())
        event.RequestMore();
    event.Skip();
}

// Adds parts to the page until time is up, or with all set, until the page is complete. Needs
// m_build to be set. An unfinished step lays out and repaints what changed; the last one closes
// the parser's page and carries out the scrolls still waiting.
void MarkdownPreview::BuildStep(bool all)
{
    PageBuild& build = *m_build;
    auto* parser = static_cast<PreviewHtmlParser*>(m_Parser);
    PreviewPageCutter& cutter = *build.cutter;
    // The open block at the end of the page and everything after it change.
    const wxHtmlCell* open = m_Cell ? m_Cell->GetLastChild() : nullptr;
    // Read before parsing and layout, which can change the block.
    const int changedFrom = open ? open->GetPosY() : 0;
    {
        wxClientDC dc(this);
        dc.SetMapMode(wxMM_TEXT);
        const auto start = std::chrono::steady_clock::now();
        // At least one part is parsed per step, so the page always advances. The time is checked
        // between parts, and a step can run over by the length of one.
        do
        {
            const size_t to = cutter.Next(kPartLength);
            parser->ParsePart(build.html.Mid(build.from, to - build.from), dc);
            build.from = to;
        } while (!cutter.AtEnd() && (all || std::chrono::steady_clock::now() - start < kStepTime));
    }
    if (!cutter.AtEnd())
    {
        // The containers still open took the new cells: they lay out again,
        // the closed ones keep their layout.
        for (wxHtmlContainerCell* c = parser->GetContainer(); c; c = c->GetParent())
            c->SetAlignHor(c->GetAlignHor());
        CreateLayout();
        // Only what was added can have changed; painting the view again when
        // it shows none of that would cost a paint per step.
        const int changed = changedFrom - ViewTop();
        // In window coordinates: a block at 5000 under a view top of 4800 repaints from 200 down,
        // while one at 9000 lies at 4200, below a window of 600, and repaints nothing.
        if (changed < GetClientSize().y)
            RefreshRect(wxRect(0, std::max(0, changed), GetClientSize().x, GetClientSize().y));
        ApplyPendingScrolls();
        return;
    }
    // From here on the page counts as complete to all other methods, while the scroll requests
    // live on until this one returns.
    const std::unique_ptr<PageBuild> done = std::move(m_build);
    // The whole source is kept for SetNoteFont; the swap hands back the previous source, whose
    // storage may serve as the spare.
    m_longSource.swap(done->html);
    KeepSpare(done->html);
    wxPoint view;
    // Taken before the final layout, so that a shift caused by it is not mistaken for the user's
    // scrolling.
    GetViewStart(&view.x, &view.y);
    parser->FinishParts();
    // What showing the whole page at once does after parsing it.
    m_Cell->SetIndent(m_Borders, wxHTML_INDENT_ALL, wxHTML_UNITS_PIXELS);
    m_Cell->SetAlignHor(wxHTML_ALIGN_CENTER);
    CreateLayout();
    Refresh();
    // The user has moved the view, which overrides the scrolls still waiting.
    if (view != done->leftAt)
        return;
    if (done->viewStart)
        Scroll(done->viewStart->x, done->viewStart->y);
    // Comes after the restored position and moves the view only if the match is not visible from
    // there.
    if (done->match)
        ScrollToMatchNow();
}

// Carries out the waiting scrolls as soon as the page built so far allows them, and drops them
// once the user has scrolled. Needs m_build to be set.
void MarkdownPreview::ApplyPendingScrolls()
{
    PageBuild& build = *m_build;
    wxPoint view;
    GetViewStart(&view.x, &view.y);
    if (view != build.leftAt)
    {
        build.viewStart.reset();
        build.match = false;
    }
    if (build.viewStart)
    {
        int unitX = 0, unitY = 0;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        // The page must be tall enough for a full window at the wanted position, or the scroll
        // would stop short. Position 100 with units of 16 and a window of 500 needs 1600 + 500 =
        // 2100 pixels.
        const bool reached =
            build.viewStart->y <= 0 ||
            (unitY > 0 && GetVirtualSize().y >= build.viewStart->y * unitY + GetClientSize().y);
        if (reached)
        {
            Scroll(build.viewStart->x, build.viewStart->y);
            build.viewStart.reset();
        }
    }
    // The match waits until the position is restored. A false result means that its anchor is not
    // among the cells yet, so the request stays for the next step.
    if (!build.viewStart && build.match && ScrollToMatchNow())
        build.match = false;
    // Recorded after our own scrolls, so that they do not pass for the user's.
    GetViewStart(&build.leftAt.x, &build.leftAt.y);
}

// The framework walks every cell of the page on each paint, those below the
// painted area too, setting each font of the page again. The page's blocks
// below that area are unhooked for the paint: they draw nothing.
void MarkdownPreview::OnPreviewPaint(wxPaintEvent& event)
{
    wxHtmlCell* last = nullptr;
    if (m_Cell)
    {
        // The page's blocks stand top to bottom.
        const int bottom = ViewTop() + GetUpdateRegion().GetBox().GetBottom();
        // Ends with the last block that starts at or above the painted bottom; the blocks after it
        // are the ones to unhook.
        for (wxHtmlCell* c = m_Cell->GetFirstChild(); c && c->GetPosY() <= bottom; c = c->GetNext())
            last = c;
    }
    wxHtmlCell* below = last ? last->GetNext() : nullptr;
    if (below)
        last->SetNext(nullptr);
    wxHtmlWindow::OnPaint(event);
    // The chain must be whole again before anything else walks the cells: layout, search and
    // deletion all follow these links.
    if (below)
        last->SetNext(below);
}

void MarkdownPreview::RestoreViewStart(int x, int y)
{
    if (!m_build)
    {
        Scroll(x, y);
        return;
    }
    // Replaces an earlier request, and takes effect at once if the page is already tall enough.
    m_build->viewStart = wxPoint(x, y);
    ApplyPendingScrolls();
}

void MarkdownPreview::CompleteBuild()
{
    if (m_build)
        BuildStep(true);
}

// Abandons a build and leaves the parts parsed so far on screen. The whole source still goes to
// m_longSource, from which SetNoteFont can start the page again. Does nothing when no build is
// running.
void MarkdownPreview::StopBuilding()
{
    if (!m_build)
        return;
    m_longSource.swap(m_build->html);
    KeepSpare(m_build->html);
    m_build.reset();
    static_cast<PreviewHtmlParser*>(m_Parser)->AbortParts();
}

void MarkdownPreview::SelectAll()
{
    CompleteBuild();
    wxHtmlWindow::SelectAll();
}

void MarkdownPreview::Reset()
{
    ReleaseResources();
    SetPage("<html><body></body></html>");
}

void MarkdownPreview::ReleaseResources()
{
    // Parts still to be parsed would ask for images in m_resources, so the build ends before they
    // go.
    StopBuilding();
    m_resources.reset();
}

bool MarkdownPreview::HasImageResources() const
{
    return m_resources && !m_resources->GetPrefix().empty();
}

// Compares with what the last Render used. Changes of indents or note font are not noticed here;
// Render checks those itself.
bool MarkdownPreview::LayoutChanged() const
{
    return GetContentWidth() != m_lastContentWidth || GetScale() != m_lastScale;
}

void MarkdownPreview::SetNoteFont(const wxFont& font)
{
    StopBuilding();
    m_noteFont = font;
    if (!font.IsOk())
        return;
    const int p = font.GetPointSize();
    // The seven HTML font sizes, with the note's own size as the third, the normal one. A 10 point
    // font gives 8, 9, 10, 12, 14, 17 and 21; tiny fonts stay at 1 or more.
    const int sizes[7] = {std::max(1, p - 2), std::max(1, p - 1), p, p + 2, p + 4, p + 7, p + 11};
    // See below for the page.
    RetireLongPage();
    // The fixed-width face is the desktop's monospace alias.
    SetFonts(font.GetFaceName(), "Monospace", sizes);
    // The fonts parse the parser's source again, which after a page built in
    // parts is not the page: that is built again the same way.
    if (m_longPage && !m_longSource.empty())
    {
        // A copy, because ShowPage takes the text out of the string it is given.
        wxString page(m_longSource);
        ShowPage(page);
    }
}

void MarkdownPreview::SetExternalImageActions(std::function<bool()> canSave, std::function<void()> save)
{
    m_canSaveExternalImages = std::move(canSave);
    m_saveExternalImages = std::move(save);
}

// Nothing is redrawn here; the next Render uses the new options. An empty value goes back to the
// stored ones.
void MarkdownPreview::SetRenderOptionsOverride(const std::optional<MarkdownHtml::RenderOptions>& options)
{
    m_renderOptionsOverride = options;
}

wxString MarkdownPreview::GetSelectedText() const
{
    return const_cast<MarkdownPreview*>(this)->SelectionToText();
}

void MarkdownPreview::CopySelectedText()
{
    const wxString text = SelectionToText();
    if (text.empty())
        return;
    // The window's mouse selection leaves the clipboard on PRIMARY.
    wxTheClipboard->UsePrimarySelection(false);
    if (!wxTheClipboard->Open())
        return;
    // The clipboard takes ownership of the data object.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// The note link that the whole selection belongs to, or an empty string. Two selected words with
// the same link give its address; a plain word or a different link among them gives nothing.
wxString MarkdownPreview::GetSelectedNoteLink() const
{
    if (!m_selection || m_selection->IsEmpty())
        return wxString();
    const wxHtmlCell* to = m_selection->GetToCell();
    wxString result;
    for (const wxHtmlCell* cell = m_selection->GetFromCell(); cell; cell = NextCell(cell))
    {
        // Containers and cells without any size show nothing themselves, so they do not decide the
        // result.
        if (!cell->GetFirstChild() && (cell->GetWidth() != 0 || cell->GetHeight() != 0))
        {
            const wxHtmlLinkInfo* link = cell->GetLink();
            if (!link)
                return wxString();
            const wxString href = link->GetHref();
            if (result.empty())
            {
                if (GetNoteLinkPrefixLength(href) == 0)
                    return wxString();
                result = href;
            }
            else if (href != result)
                return wxString();
        }
        // Tested after the cell was examined, so the last selected cell counts too.
        if (cell == to)
            break;
    }
    return result;
}

void MarkdownPreview::ScrollToSearchMatch()
{
    if (!m_build)
    {
        ScrollToMatchNow();
        return;
    }
    m_build->match = true;
    ApplyPendingScrolls();
}

// Returns false when no match with a visible cell exists so far, which keeps a waiting request
// alive. True also covers a match already in view, where nothing moves.
bool MarkdownPreview::ScrollToMatchNow()
{
    if (!m_Cell)
        return false;
    const wxString name = "quillmark-search-match";
    const wxHtmlCell* anchor = m_Cell->Find(wxHTML_COND_ISANCHOR, &name);
    if (!anchor)
        return false;
    const wxHtmlCell* cell = anchor;
    // The anchor takes no space itself, so the first cell after it that has a size stands for the
    // match.
    while (cell && cell->GetWidth() == 0 && cell->GetHeight() == 0)
        cell = NextCell(cell);
    if (!cell)
        return false;
    const wxPoint absolute = cell->GetAbsPos();
    int unitX = 0, unitY = 0, viewX = 0, viewY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    GetViewStart(&viewX, &viewY);
    const wxSize client = GetClientSize();
    // -1 leaves that direction where it is.
    int newX = -1, newY = -1;
    if (unitX > 0 && HasScrollbar(wxHORIZONTAL))
    {
        const int x = absolute.x - viewX * unitX;
        if (x < 0 || x >= client.x)
            newX = std::max(0, (absolute.x - FromDIP(10)) / unitX);
    }
    if (unitY > 0)
    {
        const int y = absolute.y - viewY * unitY;
        // Puts the match a third of the window below the top: at 3000 in a window of 600 with
        // units of 16, (3000 - 200) / 16 = 175, a top of 2800.
        if (y < 0 || y + cell->GetHeight() > client.y)
            newY = std::max(0, (absolute.y - client.y / 3) / unitY);
    }
    if (newX >= 0 || newY >= 0)
        Scroll(newX, newY);
    return true;
}

wxHtmlOpeningStatus MarkdownPreview::OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString*) const
{
    if (type == wxHTML_URL_IMAGE && m_resources && m_resources->Contains(url))
        return wxHTML_OPEN;
    return wxHTML_BLOCK;
}

// Note links are tried first, then web addresses, then file URLs; a link that is none of these
// does nothing.
void MarkdownPreview::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    const wxString href = link.GetHref();
    if (GetNoteLinkPrefixLength(href) > 0)
    {
        OpenLinkInMainWindow(this, href);
        return;
    }
    if (MarkdownHtml::IsWebUrl(href))
    {
        NoteLinkOpener::Get().OpenWebAddress(href);
        return;
    }
    const wxString path = MarkdownHtml::FileUrlToPath(href);
    if (!path.empty())
        OpenLocalPathLink(this, path);
}

void MarkdownPreview::OnCellClicked(wxHtmlCellEvent& event)
{
    if (event.GetMouseEvent().RightUp())
        return; // a right click shows the menu and never follows a link
    event.Skip();
}

void MarkdownPreview::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    // Stock labels without GTK's coloured stock pictures, as in the other menus.
    AppendMenuItem(&menu, wxID_COPY, wxString(), wxString(), wxBitmapBundle(), wxBitmapBundle(),
                   wxITEM_NORMAL);
    menu.Enable(wxID_COPY, !SelectionToText().empty());
    AppendMenuItem(&menu, wxID_SELECTALL, wxString(), wxString(), wxBitmapBundle(), wxBitmapBundle(),
                   wxITEM_NORMAL);
    menu.AppendSeparator();
    const wxWindowID saveId = NewControlId();
    menu.Append(saveId, _("Save external images in note"));
    // Asked each time the menu opens; without a callback the entry stays disabled.
    menu.Enable(saveId, m_canSaveExternalImages && m_canSaveExternalImages());
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopySelectedText(); }, wxID_COPY);
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, wxID_SELECTALL);
    menu.Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            if (m_saveExternalImages)
                m_saveExternalImages();
        },
        saveId);
    ApplyMenuTheme(&menu);
    // A menu opened from the keyboard has no position and appears near the top left corner.
    // Otherwise the screen position is converted, as PopupMenu expects window coordinates.
    const wxPoint point = event.GetPosition() == wxDefaultPosition ? FromDIP(wxPoint(10, 10))
                                                                   : ScreenToClient(event.GetPosition());
    PopupMenu(&menu, point);
    // PopupMenu returns after the menu has closed, so the id is no longer in use and can be given
    // back.
    UnreserveControlId(saveId);
}
