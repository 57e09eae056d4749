// Markdown to HTML for the preview and printing: the md4c pass with the
// renderer's callbacks, the search match's marking and the page around the body.
#include "markdown/MarkdownHtml.h"

#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownUtf8.h"
#include "markdown/Md4cParse.h"

#include <algorithm>
#include <wx/config.h>

namespace MarkdownHtml
{
namespace Render
{
bool RunPass(RenderState& s, const std::string& utf8)
{
    // md4c counts sizes and offsets in 32 bits.
    if (utf8.size() > 0xFFFFFFFFull)
        return false;
    // The state points into utf8 without copying it, so the string must stay alive and unchanged
    // during the pass.
    s.source = utf8.data();
    s.sourceSize = utf8.size();
    if (s.tracking)
        s.plainText.reserve(utf8.size());
    const int rc = Md4c::Parse(utf8, s.parserFlags, {EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text}, &s);
    if (rc != 0)
        return false;
    // Text still held back after the last callback would otherwise be missing from the end of the
    // output.
    FlushPendingText(s);
    return true;
}
} // namespace Render

namespace
{
using Render::RenderState;

std::string ColourHtml(const wxColour& c)
{
    return std::string(c.GetAsString(wxC2S_HTML_SYNTAX).utf8_str());
}

// Rebuilds the HTML with a coloured span around each range of the match, copying the stretches
// between them unchanged. It must run before the closing tags are added or the buffer is handed
// on, as the ranges are offsets into the body's HTML.
void HighlightMatch(RenderState& s)
{
    if (s.matchHtmlRanges.empty() || !s.highlight)
        return;
    const std::string open = "<span style=\"background-color:" + ColourHtml(s.highlight->background) +
                             ";color:" + ColourHtml(s.highlight->text) + "\">";
    std::string out;
    out.reserve(s.html.size() + s.matchHtmlRanges.size() * (open.size() + 8) + 64);
    const std::string_view html = s.html.view();
    size_t pos = 0;
    bool first = true;
    for (const auto& [b0, e0] : s.matchHtmlRanges)
    {
        // Clamping to pos keeps the copy moving forward, so nothing is written twice: [10, 20) and
        // [15, 25) are marked as [10, 20) and [20, 25).
        const size_t b = std::clamp(b0, pos, html.size());
        const size_t e = std::clamp(e0, b, html.size());
        out.append(html, pos, b - pos);
        // Only the first range gets the anchor, so its name occurs once for the whole match.
        if (first)
            out += "<a name=\"quillmark-search-match\"></a>";
        first = false;
        out += open;
        // An empty range gets a space, or the background colour would have nothing to show on.
        if (e == b)
            out.push_back(' ');
        else
            out.append(html, b, e - b);
        out += "</span>";
        pos = e;
    }
    out.append(html.substr(pos));
    s.html.Assign(std::move(out));
}

// A reused buffer; one that grew past a large note's size is let go.
struct ScratchBuffer
{
    std::string text;
    void Release()
    {
        // Swapping with an empty string gives the memory back; clear() would keep the capacity.
        if (text.capacity() > 96 * 1024 * 1024)
            std::string().swap(text);
    }
};
} // namespace

// Interfaces --------------------------------------------------------------------

RenderOptions& ReadRenderOptions(RenderOptions& options)
{
    // The defaults are set first and stand when there is no configuration. Get(false) does not
    // create one.
    options = RenderOptions();
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return options;
    auto read = [config](const char* key, int32_t def, int32_t top)
    {
        // Stored values are forced into 0 to top: a paragraph spacing of 350 is read as 200, and a
        // negative one as 0.
        long v = config->ReadLong(key, def);
        return static_cast<int32_t>(std::clamp<long>(v, 0, top));
    };
    options.paragraphSpacing = read("/Options/MarkdownParagraphSpacing", 100, 200);
    options.listSpacing = read("/Options/MarkdownListSpacing", 0, 100);
    options.listIndentWidth = read("/Options/MarkdownListIndentWidth", 100, 400);
    options.previewMargin = read("/Options/MarkdownPreviewMargin", 10, 40);
    options.quoteIndent = read("/Options/MarkdownQuoteIndent", 500, 800);
    options.tablePadding = read("/Options/MarkdownTablePadding", 4, 12);
    options.tableBorders = config->ReadBool("/Options/MarkdownTableBorders", true);
    return options;
}

RenderOptions ReadRenderOptions()
{
    RenderOptions options;
    return ReadRenderOptions(options);
}

bool RenderPage(const wxString& markdown, const PageColours& colours, wxString& html,
                const SearchHighlight* highlight, const RenderContext* context, const RenderOptions* options)
{
    RenderState s;
    s.colours = &colours;
    s.highlight = highlight;
    s.context = context;
    s.options = options;
    // Plain text and match ranges are needed only for a search, so other renderings skip that
    // bookkeeping.
    s.tracking = highlight != nullptr;
    // Scratch buffers keep their capacity from one rendering to the next, so
    // that rendering on every keystroke does not fault in fresh pages.
    thread_local ScratchBuffer source, output;
    std::string& utf8 = source.text;
    MarkdownUtf8::FromWx(markdown, utf8);
    // Newlines plus one, so "a\nb" counts as two lines; done only when the context gives a
    // character width.
    if (context && context->charWidth != 0)
        s.sourceLineCount = static_cast<size_t>(std::count(utf8.begin(), utf8.end(), '\n')) + 1;
    s.codeColour = ColourHtml(colours.code);
    // The swap takes over the capacity of the last rendering without copying, and clear drops the
    // old content but not the memory.
    s.html.Storage().swap(output.text);
    s.html.clear();
    // A page is mostly under three times its text (lists are tables, code
    // has its colour): one allocation, not copied to grow.
    s.html.reserve(utf8.size() * 3 + 256);
    s.html.append("<html><body bgcolor=\"").append(ColourHtml(colours.background));
    s.html.append("\" text=\"").append(ColourHtml(colours.text));
    s.html.append("\" link=\"").append(ColourHtml(colours.link)).append("\">");
    const bool ok = Render::RunPass(s, utf8);
    // html is assigned only after a complete pass, so a failed one leaves the caller's page as it
    // was.
    if (ok)
    {
        HighlightMatch(s);
        s.html += "</body></html>";
        MarkdownUtf8::ToWx(s.html.view(), html);
    }
    // The buffer goes back on failure too, and before Release, which could not judge its capacity
    // while the state still held it.
    s.html.Storage().swap(output.text);
    output.Release();
    source.Release();
    return ok;
}

bool RenderBodyUtf8(const std::string& utf8, unsigned parserFlags, const PageColours& colours,
                    std::string& html)
{
    // A fresh state with neither highlight, context nor options gives the bare body without a page
    // around it. The caller's parser flags replace the default ones, and html changes only on
    // success.
    RenderState s;
    s.colours = &colours;
    s.parserFlags = parserFlags;
    s.codeColour = ColourHtml(colours.code);
    if (!Render::RunPass(s, utf8))
        return false;
    html.assign(s.html.view());
    return true;
}
} // namespace MarkdownHtml
