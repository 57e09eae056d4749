// Fuzz target: note text and pasted HTML, both from outside (imported files,
// the clipboard). The bytes are rendered as Markdown, turned into plain text
// and a spelling mask, and converted as clipboard HTML. The entry point is
// libFuzzer's; without libFuzzer, FuzzMain.cpp drives it.
#include "markdown/HtmlToMarkdown.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownSpellMask.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/init.h>

namespace
{
// A link inside another, or one left open.
bool LinksNestedOrUnclosed(const wxString& html)
{
    int depth = 0;
    for (size_t at = html.find('<'); at != wxString::npos; at = html.find('<', at + 1))
    {
        if (html.Mid(at, 3) == "<a ")
        {
            if (++depth > 1)
                return true;
        }
        else if (html.Mid(at, 4) == "</a>")
            --depth;
    }
    return depth != 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, wxColour(0x17, 0x48, 0x89),
                                            wxColour(0x80, 0, 0)};
    wxString html;
    if (MarkdownHtml::RenderPage(text, colours, html, nullptr, nullptr, nullptr) &&
        LinksNestedOrUnclosed(html))
        std::abort();
    MarkdownHtml::ToPlainText(text);
    wxString converted;
    MarkdownHtml::ConvertToPlainText(text, converted);
    const std::string mask = MarkdownHtml::MakeSpellCheckMask(bytes);
    if (!mask.empty() && mask.size() != bytes.size())
        std::abort(); // the mask lines up with the text
    HtmlToMarkdown::ConvertFragment(HtmlToMarkdown::ClipboardHtmlToUtf8(bytes), false);
    return 0;
}
