// Prints a wxPrintout into a PDF file through cairo, as a printer would,
// without the system's print dialog; and the PDF's text through pdftotext.
#pragma once

#include "common/FileIdentity.h"
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <memory>
#include <string>
#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/prntbase.h>

namespace PdfPrintout
{
// A4 at the given resolution.
constexpr int kPageWidthMm = 210;
constexpr int kPageHeightMm = 297;

// A graphics DC that reports the paper's size and resolution from fixed values, so a printout that
// asks its DC gets the same numbers Print gives it directly.
class PageDCImpl : public wxGCDCImpl
{
public:
    PageDCImpl(wxDC* owner, wxGraphicsContext* context, wxSize pixels, int ppi)
        : wxGCDCImpl(owner, context), m_pixels(pixels), m_ppi(ppi)
    {
    }
    // Either pointer may be null when the caller wants only one dimension.
    void DoGetSize(int* width, int* height) const override
    {
        if (width)
            *width = m_pixels.x;
        if (height)
            *height = m_pixels.y;
    }
    void DoGetSizeMM(int* width, int* height) const override
    {
        if (width)
            *width = kPageWidthMm;
        if (height)
            *height = kPageHeightMm;
    }
    wxSize GetPPI() const override { return wxSize(m_ppi, m_ppi); }

private:
    wxSize m_pixels;
    int m_ppi;
};

// wxDC takes ownership of the implementation object, which in turn owns the graphics context, so
// neither is deleted by hand.
class PageDC : public wxDC
{
public:
    PageDC(wxGraphicsContext* context, wxSize pixels, int ppi)
        : wxDC(new PageDCImpl(this, context, pixels, ppi))
    {
    }
};

// Prints every page of printout into path; the number of pages printed.
inline int Print(wxPrintout& printout, const wxString& path, int ppi = 150)
{
    // Millimetres to pixels in whole numbers, 25.4 mm to the inch, rounded down: at 150 ppi the
    // page is 1240 by 1753 pixels.
    const wxSize pixels(kPageWidthMm * ppi * 10 / 254, kPageHeightMm * ppi * 10 / 254);
    cairo_surface_t* surface = cairo_pdf_surface_create(ToFsPath(path).c_str(), kPageWidthMm * 72.0 / 25.4,
                                                        kPageHeightMm * 72.0 / 25.4);
    cairo_t* cr = cairo_create(surface);
    // A PDF surface is measured in points, 72 to the inch. This scale lets the printout draw in
    // pixels: at 150 ppi each is 0.48 points, so 1240 pixels span 595.2 points.
    cairo_scale(cr, 72.0 / ppi, 72.0 / ppi);
    int printed = 0;
    {
        // The scope ends the DC and its context before the cairo objects they draw on are
        // destroyed.
        wxGraphicsContext* context =
            wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
        PageDC dc(context, pixels, ppi);
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(ppi, ppi);
        printout.SetPageSizePixels(pixels.x, pixels.y);
        printout.SetPageSizeMM(kPageWidthMm, kPageHeightMm);
        printout.SetPaperRectPixels(wxRect(wxPoint(0, 0), pixels));
        printout.OnPreparePrinting();
        // A printout that leaves from at 0 prints no page and yields 0, yet still gets its
        // OnEndPrinting call.
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        printout.GetPageInfo(&minPage, &maxPage, &from, &to);
        printout.OnBeginPrinting();
        if (from > 0 && printout.OnBeginDocument(from, to))
        {
            for (int page = from; page <= to && printout.HasPage(page); ++page)
            {
                dc.StartPage();
                printout.OnPrintPage(page);
                dc.EndPage();
                // Pending drawing must reach cairo before cairo_show_page emits the page and
                // starts the next.
                context->Flush();
                cairo_show_page(cr);
                ++printed;
            }
            printout.OnEndDocument();
        }
        printout.OnEndPrinting();
        // The DC is a local object, so the printout must not keep a pointer to it.
        printout.SetDC(nullptr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes out the rest of the PDF, so the file is complete when Print
    // returns.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return printed;
}

// The text of a PDF file, pages separated by form feeds.
inline std::string Text(const wxString& pdf)
{
    std::string out;
    // The final "-" sends the text to standard output. A failure returns a readable marker, so a
    // failed comparison shows its cause.
    if (TestSupport::RunCommand({"pdftotext", "-layout", ToFsPath(pdf), "-"}, &out) != 0)
        return "(pdftotext failed)";
    return out;
}
} // namespace PdfPrintout
