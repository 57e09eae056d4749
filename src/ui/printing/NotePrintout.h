// The base of every note printout: reports no pages until it has paginated,
// so that the print dialog offers all pages and the printer prints as many
// pages as the pagination found; the preview measures pages and text as the
// printer does, so that both paginate alike.
#pragma once

#include <functional>
#include <wx/html/htmprint.h>

class NotePrintout : public wxHtmlPrintout
{
public:
    explicit NotePrintout(const wxString& title) : wxHtmlPrintout(title) {}

    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
    void OnPreparePrinting() override;
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;

    // The page to print, parsed in steps with progress and Cancel.
    void SetSteppedHtml(const wxString& html);
    // Cancel was pressed while paginating: no pages, and a preview closes.
    bool Cancelled() const { return m_cancelled; }
    // How a print job that ends up with no pages is stopped: the printer
    // takes a job without pages for an error of the program.
    void SetJobStop(std::function<void()> stop) { m_jobStop = std::move(stop); }

protected:
    // Gives the preview the printer's page size in pixels and its unrounded
    // text metrics (the preview's screen context rounds them to pixels).
    void MatchThePrinter();
    // wxHtmlPrintout's pagination, in steps.
    void Paginate();
    // Ends a print job that has no pages to print (no-op for a preview).
    void StopJob();
    bool JobStopped() const { return m_jobStopped; }

private:
    int m_marks = 0;
    bool m_cancelled = false;
    bool m_jobStopped = false;
    std::function<void()> m_jobStop;
};
