// Markdown rendering for the preview and the printouts: HTML in the dialect of
// the framework's HTML window, the plain text of that rendering (what search
// works on) and the plain-text conversion of a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <wx/buffer.h>
#include <wx/colour.h>
#include <wx/string.h>

namespace MarkdownImages
{
class RenderResources;
}

namespace MarkdownHtml
{
struct PageColours
{
    wxColour background;
    wxColour text;
    wxColour link;
    wxColour code;
};

// A search match in the plain text of one rendering, as UTF-16 indices
// (end exclusive).
struct SearchHighlight
{
    size_t start = 0;
    size_t end = 0;
    wxColour background;
    wxColour text;
};

// Lengths in device-independent pixels.
struct RenderContext
{
    MarkdownImages::RenderResources* resources = nullptr;
    std::function<wxMemoryBuffer(const wxString& key)> imageProvider;
    int contentWidth = 0;
    int maxImageHeight = 0;
    int charWidth = 0;
    std::function<wxString(const wxString& url)> externalImageStatus;
};

// Layout settings of the preview.
struct RenderOptions
{
    int32_t paragraphSpacing = 100;
    int32_t listSpacing = 0;
    int32_t listIndentWidth = 100;
    int32_t previewMargin = 10;
    int32_t quoteIndent = 500;
    int32_t tablePadding = 4;
    bool tableBorders = true;
};

// Reads the "/Options/Markdown..." keys, clamped to their ranges; defaults
// without a configuration object.
RenderOptions& ReadRenderOptions(RenderOptions& options);
RenderOptions ReadRenderOptions();

// Renders a complete page. False (html unchanged) when parsing fails.
bool RenderPage(const wxString& markdown, const PageColours& colours, wxString& html,
                const SearchHighlight* highlight = nullptr, const RenderContext* context = nullptr,
                const RenderOptions* options = nullptr);
// The plain text of the rendering; empty when parsing fails.
wxString ToPlainText(const wxString& markdown);
// The text of a note converted from Markdown to plain text.
bool ConvertToPlainText(const wxString& markdown, wxString& text);

// One entity as UTF-8 bytes ("&amp;", "&#x41;"); the text as written when it
// does not decode.
wxString DecodeEntity(std::string_view entity);
// Same, appending UTF-8 to out.
void DecodeEntityUtf8(std::string_view entity, std::string& out);

bool IsWebUrl(const wxString& text);
bool IsWebUrlUtf8(std::string_view text);
// The local path ("C:\...") named by a "file:" URL or written directly;
// empty when there is none.
wxString FileUrlToPath(const wxString& text);
std::string FileUrlToPathUtf8(std::string_view text);
} // namespace MarkdownHtml
