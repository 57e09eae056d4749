// The main window's printing object: printer and page setup kept between
// uses; Markdown notes print as their rendering, plain notes as escaped HTML.
#pragma once

#include "store/MarkdownImageMap.h"

#include <functional>
#include <memory>
#include <wx/buffer.h>
#include <wx/font.h>
#include <wx/html/htmprint.h>

class NotePrinting : public wxHtmlEasyPrinting
{
public:
    NotePrinting(const wxString& name, wxWindow* parent);

    using ImageProvider = std::function<wxMemoryBuffer(const wxString& id)>;
    // webImages: downloaded web images by URL.
    bool PrintMarkdown(const wxString& markdown, const ImageProvider& images,
                       const MarkdownImageMap& webImages, const wxFont& font, bool preview);
    // A plain-text note in the given font.
    bool PrintPlainText(const wxString& text, const wxFont& font, bool preview);
    // The printout of a Markdown note with its images registered; null when
    // the text cannot be checked for images (logged).
    std::unique_ptr<wxHtmlPrintout> MakeMarkdownPrintout(const wxString& markdown,
                                                         const ImageProvider& images,
                                                         const MarkdownImageMap& webImages,
                                                         const wxFont& font);

    // Printouts go to this instead of the printer or the preview window when
    // set (tests). Printing: second is null and the printout stays ours.
    // Preview: the hook owns both, as the preview window would.
    using PrintoutHook = std::function<void(wxHtmlPrintout* first, wxHtmlPrintout* second)>;
    static void SetPrintoutHook(PrintoutHook hook);

protected:
    bool DoPreview(wxHtmlPrintout* printout1, wxHtmlPrintout* printout2) override;
    bool DoPrint(wxHtmlPrintout* printout) override;
};

// The page of a plain-text note: the text escaped, line feeds as "<br>".
wxString PlainTextToHtml(const wxString& text);
