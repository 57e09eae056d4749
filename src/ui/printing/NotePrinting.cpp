#include "ui/printing/NotePrinting.h"

#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownRenderResources.h"
#include "markdown/MarkdownSource.h"
#include "ui/printing/MarkdownPrintout.h"
#include "ui/printing/NotePrintout.h"

#include <set>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/prntbase.h>
#include <wx/toplevel.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#endif

namespace
{
NotePrinting::PrintoutHook& Hook()
{
    static NotePrinting::PrintoutHook hook;
    return hook;
}
} // namespace

NotePrinting::NotePrinting(const wxString& name, wxWindow* parent) : wxHtmlEasyPrinting(name, parent)
{
    // GTK's print dialog answers 300 dots per inch unless the printer has its
    // own: the first preview paginates at the same resolution.
    GetPrintData()->SetQuality(300);
}

void NotePrinting::SetPrintoutHook(PrintoutHook hook)
{
    Hook() = std::move(hook);
}

namespace
{
// The images of the note registered for printing; null when the text cannot
// be checked for images (logged).
std::shared_ptr<MarkdownImages::RenderResources> RegisterImages(const wxString& markdown,
                                                                const NotePrinting::ImageProvider& images,
                                                                const MarkdownImageMap& webImages)
{
    std::set<wxString> ids;
    if (!MarkdownImages::CollectImageIds(markdown, ids))
    {
        wxLogError(_("Could not prepare Markdown for printing."));
        return nullptr;
    }
    auto resources = std::make_shared<MarkdownImages::RenderResources>();
    for (const wxString& id : ids)
        resources->Resolve(MarkdownImages::MakeImagePath(id), images, wxDefaultSize);
    for (const auto& [url, bytes] : webImages)
        resources->Resolve(
            url, [&bytes = bytes](const wxString&) { return bytes; }, wxDefaultSize);
    return resources;
}
} // namespace

std::unique_ptr<wxHtmlPrintout> NotePrinting::MakeMarkdownPrintout(const wxString& markdown,
                                                                   const ImageProvider& images,
                                                                   const MarkdownImageMap& webImages,
                                                                   const wxFont& font)
{
    std::shared_ptr<MarkdownImages::RenderResources> resources = RegisterImages(markdown, images, webImages);
    if (!resources)
        return nullptr;
    return MarkdownHtml::CreatePrintout(GetName(), markdown, resources, *GetPageSetupData(), font);
}

bool NotePrinting::PrintMarkdown(const wxString& markdown, const ImageProvider& images,
                                 const MarkdownImageMap& webImages, const wxFont& font, bool preview)
{
    std::shared_ptr<MarkdownImages::RenderResources> resources = RegisterImages(markdown, images, webImages);
    if (!resources)
        return false;
    std::unique_ptr<wxHtmlPrintout> first =
        MarkdownHtml::CreatePrintout(GetName(), markdown, resources, *GetPageSetupData(), font);
    if (!preview)
        return DoPrint(first.get());
    // The two printouts of a preview share the images.
    std::unique_ptr<wxHtmlPrintout> second =
        MarkdownHtml::CreatePrintout(GetName(), markdown, resources, *GetPageSetupData(), font);
    return DoPreview(first.release(), second.release());
}

bool NotePrinting::PrintPlainText(const wxString& text, const wxFont& font, bool preview)
{
    const wxString page = PlainTextToHtml(text);
    auto make = [&]
    {
        auto printout = std::make_unique<NotePrintout>(GetName());
        printout->SetStandardFonts(font.GetPointSize(), font.GetFaceName(), wxEmptyString);
        printout->SetMargins(*GetPageSetupData());
        printout->SetSteppedHtml(page);
        return printout;
    };
    std::unique_ptr<NotePrintout> first = make();
    if (!preview)
        return DoPrint(first.get());
    std::unique_ptr<NotePrintout> second = make();
    return DoPreview(first.release(), second.release());
}

bool NotePrinting::DoPreview(wxHtmlPrintout* printout1, wxHtmlPrintout* printout2)
{
    if (!Hook())
    {
        auto* stepped = dynamic_cast<NotePrintout*>(printout1);
        if (!wxHtmlEasyPrinting::DoPreview(printout1, printout2))
            return false;
        // Cancelled while paginating: the window closes by itself.
        if (stepped && stepped->Cancelled())
            return false;
        // The new preview window comes to the front with the focus inside,
        // so that its keys (Escape closes it) work without a click.
        for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
        {
            auto* frame = dynamic_cast<wxPreviewFrame*>(node->GetData());
            if (!frame || frame->IsBeingDeleted())
                continue;
            frame->Raise();
            for (wxWindow* child : frame->GetChildren())
                if (dynamic_cast<wxPreviewCanvas*>(child))
                    child->SetFocus();
            break;
        }
        return true;
    }
    Hook()(printout1, printout2);
    return true;
}

bool NotePrinting::DoPrint(wxHtmlPrintout* printout)
{
#ifdef __WXGTK__
    // GTK keeps the page ranges of an earlier job in the settings even when
    // the user then chose all pages, and the printer counts the pages to
    // print from them: each job starts with all pages and no ranges.
    if (auto* native = dynamic_cast<wxGtkPrintNativeData*>(GetPrintData()->GetNativeData()))
    {
        if (GtkPrintSettings* settings = native->GetPrintConfig())
        {
            gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
            gtk_print_settings_unset(settings, GTK_PRINT_SETTINGS_PAGE_RANGES);
        }
        // The printer shares this native data: the running job is its job.
        if (auto* note = dynamic_cast<NotePrintout*>(printout))
            note->SetJobStop(
                [native]
                {
                    if (GtkPrintOperation* job = native->GetPrintJob())
                        gtk_print_operation_cancel(job);
                });
    }
#endif
    if (!Hook())
        return wxHtmlEasyPrinting::DoPrint(printout);
    Hook()(printout, nullptr);
    return true;
}

wxString PlainTextToHtml(const wxString& text)
{
    wxString body = text;
    body.Replace("&", "&amp;");
    body.Replace("<", "&lt;");
    body.Replace(">", "&gt;");
    body.Replace("\n", "<br>");
    return "<html><head><title></title></head><body>" + body + "</body></html>";
}
