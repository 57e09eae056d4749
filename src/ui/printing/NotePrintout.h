// The base of every note printout: reports no pages until it has paginated,
// so that the print dialog offers all pages and the printer prints as many
// pages as the pagination found; the preview measures pages and text as the
// printer does, so that both paginate alike. Parsing, layout and pagination
// run in steps behind a progress dialog with Cancel; they give the cells and
// page breaks of wxHtmlPrintout's own pagination.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <wx/filesys.h>
#include <wx/html/htmprint.h>
#include <wx/infobar.h>
#include <wx/weakref.h>

class wxPageSetupDialogData;

namespace PrintSteps
{
class Session;
}

class NotePrintout : public wxHtmlPrintout
{
public:
    explicit NotePrintout(const wxString& title);
    ~NotePrintout() override;

    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
    void OnPreparePrinting() override;
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;

    // These replace wxHtmlPrintout's: the printout lays out its own cells.
    void SetMargins(const wxPageSetupDialogData& setup);
    void SetStandardFonts(int size, const wxString& normalFace = wxEmptyString,
                          const wxString& fixedFace = wxEmptyString);
    // The page to print.
    void SetSteppedHtml(const wxString& html);
    // Same, taking the text of html.
    void TakeSteppedHtml(wxString& html);

    // Cancel was pressed while preparing: no pages, and a preview closes.
    bool Cancelled() const { return m_cancelled; }
    // How a print job that ends up with no pages is stopped: the printer
    // takes a job without pages for an error of the program.
    void SetJobStop(std::function<void()> stop) { m_jobStop = std::move(stop); }

    // Gives a preview the printer's page size in pixels and its unrounded
    // text metrics (the preview's screen context rounds them to pixels).
    static void MatchThePrinter(wxPrintout& printout);

    // The last cells before a place that set the font and each kind of
    // colour change (text, solid background, transparent background), with
    // their order among the formatting cells.
    struct Formatting
    {
        wxHtmlCell* font = nullptr;
        std::pair<wxHtmlCell*, long> colours[3] = {};
        long order = 0;
    };
    // A block of the page: a child of its top cell, where it and its cells
    // lie on the page, the font and colours in force where it begins.
    struct Block
    {
        wxHtmlCell* cell = nullptr;
        int top = 0;
        int bottom = 0;
        // The highest bottom of the blocks up to this one, the lowest top from it on.
        int highestBottom = 0;
        int lowestTop = 0;
        Formatting before;
    };

protected:
    // Parses, lays out and paginates the page in steps of session; false when
    // cancelled (the printout then has no pages, and a preview closes).
    bool Paginate(PrintSteps::Session& session);
    // Ends a print job that has no pages to print (no-op for a preview).
    void StopJob();
    bool JobStopped() const { return m_jobStopped; }
    const wxString& Document() const { return m_document; }
    // The end of preparing when it was cancelled.
    void EndCancelled();

private:
    // The page in the DC's pixels, with the DC scaled to them.
    struct PageGeometry
    {
        int widthMm = 0, heightMm = 0;
        float perMmX = 0, perMmY = 0;
        double pixelScale = 1, fontScale = 1;
    };
    bool MapPage(wxDC& dc, PageGeometry& page);

    bool Parse(PrintSteps::Session& session, wxDC& dc, double pixelScale, double fontScale);
    bool LayOut(PrintSteps::Session& session, int width);
    bool FindPageBreaks(PrintSteps::Session& session, int pageHeight);
    // Whether the laid-out page fits the print area's width; if not, a print
    // job asks whether to print it cut off and a preview tells of it.
    bool CheckFit(PrintSteps::Session& session, int areaWidth, int docWidth);
    // Draws the page on the DC it has now.
    bool PrintPage(int page);
    void Render(wxDC& dc, int x, int y, int from, int to);

    wxString m_document;
    float m_margins[4] = {25.2f, 25.2f, 25.2f, 25.2f}; // top, bottom, left, right
    int m_fontSize = 12;
    wxString m_normalFace, m_fixedFace;
    wxFileSystem m_fs;
    std::unique_ptr<wxHtmlContainerCell> m_cells;
    wxHtmlDCRenderer m_renderer;
    std::vector<int> m_breaks;
    std::vector<Block> m_blocks;
    int m_width = 0;
    bool m_cancelled = false;
    bool m_jobStopped = false;
    std::function<void()> m_jobStop;
    wxWeakRef<wxInfoBar> m_fitBar;
};
