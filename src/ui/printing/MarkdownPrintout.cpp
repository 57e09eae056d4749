/*
 * Prepares a Markdown note for paper: it measures the page, converts the note to HTML on a worker
 * thread within those limits, then hands the HTML to NotePrintout, which paginates and draws it.
 * OnPreparePrinting does all of this and can run again, starting from the kept Markdown each time.
 * m_prepared is set only at its end, and until then GetPageInfo reports no pages unless the job
 * was stopped.
 */
#include "ui/printing/MarkdownPrintout.h"

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownRenderResources.h"
#include "ui/printing/NotePrintout.h"
#include "ui/printing/PrintSteps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/fontenum.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace MarkdownHtml
{
namespace
{
// The page's HTML, made on a thread of its own from a copy of the note.
struct Conversion
{
    // The worker writes html and ok before it sets done; the other thread reads them after
    // joining. Only done is touched by both at once, hence the atomic.
    wxString markdown;
    RenderContext context;
    wxString html;
    bool ok = false;
    std::atomic<bool> done{false};
};

class Printout : public NotePrintout
{
public:
    Printout(const wxString& title, const wxString& markdown,
             std::shared_ptr<MarkdownImages::RenderResources> resources, const wxPageSetupDialogData& setup,
             const wxFont& font)
        : NotePrintout(title), m_markdown(markdown), m_resources(std::move(resources)), m_font(font)
    {
        const wxPoint topLeft = setup.GetMarginTopLeft();
        const wxPoint bottomRight = setup.GetMarginBottomRight();
        // Horizontal and vertical sums are enough here, since only the size of the content area is
        // needed; SetMargins keeps the single margins for drawing.
        m_marginSums[0] = topLeft.x + bottomRight.x;
        m_marginSums[1] = topLeft.y + bottomRight.y;
        SetMargins(setup);
        SetStandardFonts(font.GetPointSize(), font.GetFaceName(), PrintFixedFace());
    }

    void OnPreparePrinting() override
    {
        m_prepared = false;
        // Must come before the sizes are read: it may replace the page's pixel size.
        MatchThePrinter(*this);
        int pageWidthMm = 0, pageHeightMm = 0, pageWidthPx = 0, pageHeightPx = 0;
        int printerX = 0, printerY = 0, screenX = 0, screenY = 0;
        GetPageSizeMM(&pageWidthMm, &pageHeightMm);
        GetPageSizePixels(&pageWidthPx, &pageHeightPx);
        GetPPIPrinter(&printerX, &printerY);
        GetPPIScreen(&screenX, &screenY);
        wxDC* dc = GetDC();
        if (!dc || pageWidthMm <= 0 || pageHeightMm <= 0 || pageWidthPx <= 0 || pageHeightPx <= 0 ||
            printerY <= 0 || screenY <= 0)
            return;
        int dcWidth = 0, dcHeight = 0;
        dc->GetSize(&dcWidth, &dcHeight);
        dc->SetUserScale(static_cast<double>(dcWidth) / pageWidthPx,
                         static_cast<double>(dcHeight) / pageHeightPx);

        // The font is measured in printer pixels: 10 points at 300 printer and 100 screen dots per
        // inch become 30.
        const int points =
            std::max(1, static_cast<int>(m_font.GetPointSize() * static_cast<double>(printerY) / screenY));
        dc->SetFont(wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).FaceName(m_font.GetFaceName())));
        wxCoord widest = 0;
        for (const char c : wxString("H0123456789."))
        {
            wxCoord w = 0, h = 0;
            dc->GetTextExtent(wxString(c), &w, &h);
            widest = std::max(widest, w);
        }
        // Printer pixels per CSS pixel, 3.125 at 300 dots per inch. The limits below are divided
        // by it because the converter works in CSS pixels.
        const double scale = printerY / 96.0;

        RenderContext context;
        context.resources = m_resources.get();
        context.charWidth = static_cast<int>(std::ceil(widest / scale));
        // With a page 210 mm and 2480 pixels wide and margins adding up to 20 mm, 186 mm remain,
        // about 2196 pixels, which gives 702 CSS pixels at 300 dots per inch. The lower bound of 1
        // covers margins wider than the page.
        context.contentWidth = std::max(1, static_cast<int>(((pageWidthMm - (m_marginSums[0] + 4)) *
                                                             static_cast<double>(pageWidthPx) / pageWidthMm) /
                                                            scale));
        context.maxImageHeight =
            std::max(1, static_cast<int>(((pageHeightMm - (m_marginSums[1] + 12)) *
                                          static_cast<double>(pageHeightPx) / pageHeightMm) /
                                         scale));
        // The conversion runs on a thread of its own while the dialog answers
        // input; after Cancel it still runs to its end.
        PrintSteps::Session session(m_markdown.length());
        Conversion job;
        // Built from the characters, so that the worker's string shares no storage with
        // m_markdown.
        job.markdown = wxString(m_markdown.wc_str(), m_markdown.length());
        job.context = context;
        std::thread worker(
            [&job]
            {
                // Colours of its own: the stock ones count their users unguarded.
                const PageColours colours{wxColour(255, 255, 255), wxColour(0, 0, 0),
                                          wxColour(0x17, 0x48, 0x89), wxColour(0, 0, 0)};
                job.ok = MarkdownHtml::RenderPage(job.markdown, colours, job.html, nullptr, &job.context);
                job.done = true;
            });
        while (!job.done)
        {
            session.Update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // job lives on this stack frame and the worker holds a reference to it, so no path may
        // return before the join.
        worker.join();
        if (session.Cancelled())
        {
            EndCancelled();
            return;
        }
        if (!job.ok)
        {
            wxLogError(_("Could not prepare Markdown for printing."));
            // m_prepared is still false here. A preview then reports no pages; a stopped print job
            // gets the base class's single page.
            StopJob();
            return;
        }
        TakeSteppedHtml(job.html);
        job.markdown.clear();
        // The session was opened with the length of the Markdown; from here the work is measured
        // by the HTML.
        session.SetLength(Document().length());
        if (!Paginate(session))
        {
            EndCancelled();
            return;
        }
        // Paginate also returns true when it made no pages, for instance when the margins leave no
        // room.
        m_prepared = HasPage(1);
    }

    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override
    {
        if (!m_prepared && !JobStopped())
        {
            *minPage = *maxPage = *selPageFrom = *selPageTo = 0;
            return;
        }
        NotePrintout::GetPageInfo(minPage, maxPage, selPageFrom, selPageTo);
    }

private:
    wxString m_markdown;
    std::shared_ptr<MarkdownImages::RenderResources> m_resources;
    int m_marginSums[2] = {0, 0};
    wxFont m_font;
    bool m_prepared = false;
};
} // namespace

wxString PrintFixedFace()
{
    // Looked up once, on the first call, and kept for the life of the process.
    static const wxString face = wxFontEnumerator::IsValidFacename("Consolas") ? "Consolas" : "Monospace";
    return face;
}

std::unique_ptr<wxHtmlPrintout> CreatePrintout(const wxString& title, const wxString& markdown,
                                               std::shared_ptr<MarkdownImages::RenderResources> resources,
                                               const wxPageSetupDialogData& pageSetup, const wxFont& font)
{
    return std::make_unique<Printout>(title, markdown, std::move(resources), pageSetup, font);
}
} // namespace MarkdownHtml
