// The renderer's state and the functions its parts share (blocks, spans,
// text and links, plain text); only the renderer's own files include it.
#pragma once

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownHtmlBuffer.h"
#include "markdown/MarkdownRenderPass.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <md4c.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MarkdownHtml::Render
{
// Quotes and lists nested deeper than this are written flat: wxHTML parses
// nested containers recursively (a deep note would overflow the stack).
constexpr size_t kMaxNesting = 24;
// wxHTML lays out the items of a bullet list twice, so nested bullet lists
// cost twice as much per level: deeper ones are written flat too.
constexpr size_t kMaxBulletNesting = 8;

struct ListLevel
{
    bool ordered = false;
    uint32_t nextNumber = 0;
    int width = 0;
    int itemCount = 0;
    bool flat = false; // beyond the nesting limits: no HTML of its own
};

// One rendering: HTML when colours are set, the plain text when tracking,
// the plain-text conversion of a note in conversion mode.
struct RenderState
{
    HtmlBuffer html;
    const PageColours* colours = nullptr;
    const SearchHighlight* highlight = nullptr;
    const RenderContext* context = nullptr;
    const RenderOptions* options = nullptr;
    unsigned parserFlags = kRenderParserFlags;
    bool conversionMode = false;
    bool tracking = false;
    std::wstring plainText;
    size_t plainLength = 0; // in UTF-16 units
    bool pendingNewline = false;
    bool pendingSpace = false;
    std::pair<size_t, size_t> pendingSpaceHtml{0, 0};
    std::vector<std::pair<size_t, size_t>> matchHtmlRanges;
    bool inCodeBlock = false;
    int imageDepth = 0;
    std::string altText;
    std::string imageSource; // of the outermost open image
    // Open link spans; an autolink inside a link's text is only text.
    int linkDepth = 0;
    bool linkOpen = false;
    const char* source = nullptr;
    size_t sourceSize = 0;
    // Text gathered for the link scan: a stretch of the source while it is
    // one piece, else pendingCopy.
    std::string_view pendingText;
    std::string pendingCopy;
    size_t pendingTextEnd = 0;
    std::vector<size_t> restoredBackslashes;
    std::vector<ListLevel> listStack;
    // Open quotes and lists, true for those written flat, and how many open
    // ones have HTML of their own (all of them, and the bullet lists).
    std::vector<bool> containerFlat;
    size_t nestedHtml = 0;
    size_t nestedBullets = 0;
    size_t sourceLineCount = 0;
    int currentIndent = 0;
    bool markerJustWritten = false;
    bool paragraphAsDiv = false;
    size_t cellIndex = 0;
    size_t linkTextStart = 0;
    std::wstring linkUrl;
    // The last text event was a NUL character.
    bool afterNullChar = false;
    // The first quote at or after nextQuoteFrom in pendingText (file-link scan).
    size_t nextQuoteFrom = std::string::npos;
    size_t nextQuote = std::string::npos;
    std::string codeColour;
    // Scratch for decoded text events.
    std::string decoded;
};

inline RenderState& State(void* user)
{
    return *static_cast<RenderState*>(user);
}

// Whether [p, p + size) lies inside the source text.
inline bool InSource(const char* source, size_t sourceSize, const char* p, size_t size)
{
    if (!p || !source)
        return false;
    const uintptr_t b = reinterpret_cast<uintptr_t>(source);
    const uintptr_t q = reinterpret_cast<uintptr_t>(p);
    return q >= b && q <= b + sourceSize && size <= b + sourceSize - q;
}

inline bool InSource(const RenderState& s, const char* p, size_t size)
{
    return InSource(s.source, s.sourceSize, p, size);
}

[[gnu::always_inline]] inline void Html(RenderState& s, std::string_view text)
{
    if (s.colours)
        s.html.append(text);
}

// A literal tag: its length is known without counting.
template <size_t N> void Html(RenderState& s, const char (&text)[N])
{
    Html(s, std::string_view(text, N - 1));
}

// A short piece of HTML built without allocating.
struct Formatted
{
    char text[96];
    size_t size = 0;
    operator std::string_view() const { return std::string_view(text, size); }
};

// text, the decimal value, then tail.
inline Formatted Format(std::string_view text, long long value, std::string_view tail = {})
{
    Formatted out;
    std::memcpy(out.text, text.data(), text.size());
    char* end = std::to_chars(out.text + text.size(), out.text + sizeof out.text - tail.size(), value).ptr;
    std::memcpy(end, tail.data(), tail.size());
    out.size = static_cast<size_t>(end - out.text) + tail.size();
    return out;
}

// The md4c callbacks (MarkdownHtmlBlocks.cpp, MarkdownHtmlSpans.cpp,
// MarkdownHtmlText.cpp).
int EnterBlock(MD_BLOCKTYPE type, void* detail, void* user);
int LeaveBlock(MD_BLOCKTYPE type, void* detail, void* user);
int EnterSpan(MD_SPANTYPE type, void* detail, void* user);
int LeaveSpan(MD_SPANTYPE type, void* detail, void* user);
int Text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user);

// Code blocks and code spans: the code's colour inside the tag
// (MarkdownHtmlBlocks.cpp).
void OpenCode(RenderState& s, std::string_view tag);
void CloseCode(RenderState& s, std::string_view tag);

// Runs md4c over the text with the renderer's callbacks (MarkdownHtml.cpp).
bool RunPass(RenderState& s, const std::string& utf8);

// Text and links (MarkdownHtmlText.cpp).
void DecodeText(MD_TEXTTYPE type, std::string_view text, std::string& out);
std::string DecodeAttribute(const MD_ATTRIBUTE& a);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
void WritePendingText(RenderState& s);

// Writes out the text gathered so far.
inline void FlushPendingText(RenderState& s)
{
    if (!s.pendingText.empty())
        WritePendingText(s);
}

// Plain text (MarkdownPlainText.cpp).
void AppendPlain(RenderState& s, char32_t c, bool rangeKnown, size_t htmlBegin, size_t htmlEnd);
void FlushSeparator(RenderState& s);
// Text of the page: HTML-escaped, and into the plain text when tracking.
void EmitText(RenderState& s, std::string_view text);
// The plain text's line break before a block.
void StartPlainBlock(RenderState& s, MD_BLOCKTYPE type, bool entering, bool afterMarker);
// A character of its own after the owed line break or space.
void WritePlainChar(RenderState& s, char32_t c);
// A space owed after a list item's marker.
void OweSpaceAfterMarker(RenderState& s);
// The plain-text conversion's pieces of lists, tables and links.
void WritePlainItemMarker(RenderState& s, ListLevel& level);
void WritePlainCellSeparator(RenderState& s);
void BeginPlainLink(RenderState& s, const MD_SPAN_A_DETAIL& link);
void EndPlainLink(RenderState& s);
} // namespace MarkdownHtml::Render
