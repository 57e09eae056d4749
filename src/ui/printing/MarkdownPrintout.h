// The printout of a Markdown note: rendered with print colours and page-sized
// image limits when the printing framework prepares it, so that the preview
// can paginate again at any time.
#pragma once

#include <memory>
#include <wx/font.h>
#include <wx/html/htmprint.h>
#include <wx/string.h>

class wxPageSetupDialogData;

namespace MarkdownImages
{
class RenderResources;
}

namespace MarkdownHtml
{
// resources hold every image of the note, registered beforehand.
std::unique_ptr<wxHtmlPrintout> CreatePrintout(const wxString& title, const wxString& markdown,
                                               std::shared_ptr<MarkdownImages::RenderResources> resources,
                                               const wxPageSetupDialogData& pageSetup, const wxFont& font);

// The fixed-width face of printouts: "Consolas" where installed, else the
// system's monospace face.
wxString PrintFixedFace();
} // namespace MarkdownHtml
