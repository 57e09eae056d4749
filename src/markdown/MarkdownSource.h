// Facts about Markdown source rather than its rendering: referenced images,
// web images, fenced code ranges, image reference rewriting, copying a range
// with its images, and escaping plain text as Markdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <wx/string.h>

namespace MarkdownHtml
{
// Offsets are UTF-8 byte offsets of the text.
struct ImageReferenceEdit
{
    size_t begin = 0;
    size_t end = 0;
    wxString replacement;
    wxString source;
};

std::set<wxString> CollectExternalImageUrls(const wxString& markdown);
// Content byte ranges (start, length) of the fenced code blocks.
std::vector<std::pair<int32_t, int32_t>> FindFencedCodeRanges(std::string_view utf8);
std::vector<ImageReferenceEdit> CollectImageReferenceEdits(const wxString& markdown,
                                                           const std::map<wxString, wxString>& sourceToId);
// The source of [begin, end) with reference-style stored images made inline.
wxString ExtractSourceRange(std::string_view utf8, size_t begin, size_t end);
// Escapes plain text so that it renders unchanged; caret is a UTF-16 index
// into text on entry and into the result on return.
wxString PlainTextToMarkdown(const wxString& text, size_t& caret);
} // namespace MarkdownHtml

namespace MarkdownImages
{
// Adds the ids of the stored images the text refers to; false when parsing fails.
bool CollectImageIds(const wxString& markdown, std::set<wxString>& ids);
std::set<wxString> GetReferencedImageIds(const wxString& markdown);
} // namespace MarkdownImages

// A copy with every "\r\n" and lone "\r" turned into "\n".
wxString NormalizeLineEndings(const wxString& text);
