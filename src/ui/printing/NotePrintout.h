// The base of every note printout: reports no pages until it has paginated,
// so that the print dialog offers all pages and the printer prints as many
// pages as the pagination found.
#pragma once

#include <wx/html/htmprint.h>

class NotePrintout : public wxHtmlPrintout
{
public:
    explicit NotePrintout(const wxString& title) : wxHtmlPrintout(title) {}

    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
};
