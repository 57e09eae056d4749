// Markdown from copied HTML: the fragment of clipboard HTML is parsed into a
// small element tree by a tokenizer that tolerates broken markup, and written
// as Markdown (headings, emphasis, links, lists, code, tables, quotes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include <wx/string.h>

namespace HtmlToMarkdown
{
struct Conversion
{
    wxString text; // empty when there is no conversion
    bool startsWithBlock = false;
    bool endsWithBlock = false;
};

struct HtmlNode
{
    std::string name;        // ASCII lower case; empty for a text node
    std::string_view source; // raw text, or the raw attribute text of an element
    std::vector<HtmlNode> children;
};

// The fragment of "HTML Format" data (a "Version:" header with StartFragment
// and EndFragment byte offsets); empty when the header is unusable.
std::string_view ExtractFragment(std::string_view bytes);
// The HTML of a clipboard "text/html" target: the fragment of "HTML Format"
// data, or the whole text (UTF-16 with a byte order mark made UTF-8), cut at
// the first NUL.
std::string ClipboardHtmlToUtf8(std::string_view bytes);
// requireFormatting: give nothing when the HTML holds nothing that Markdown
// expresses better than plain text.
Conversion ConvertFragment(std::string_view fragment, bool requireFormatting);
bool ParseHtml(std::string_view fragment, HtmlNode& root);
} // namespace HtmlToMarkdown
