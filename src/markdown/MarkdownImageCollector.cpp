// The images a text refers to, found by an md4c pass of their own: stored
// images' ids, internet images, and the edits that point references at stored images.
#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownImages.h"
#include "markdown/Md4cParse.h"

#include <algorithm>
#include <set>

namespace MarkdownHtml
{
namespace
{
using Render::DecodeAttribute;
using Render::InSource;

// An image span whose source offsets are being worked out.
struct PendingImage
{
    // Stays false when no "![" was found from the cursor on; such an image then gets no edit,
    // because none of its other offsets can be relied on.
    bool offsetsKnown = false;
    // Offset of the "!", so the alternative text starts two bytes further on.
    size_t imageBegin = 0;
    std::string source;
    std::string title;
    // The destination as md4c reported it, before decoding. It may point into the source or
    // elsewhere, so InSource has to confirm it before an offset is taken from it.
    const char* srcText = nullptr;
    size_t srcSize = 0;
};

// State of one parse, handed to the callbacks as user data. Each sink may be null. A non-null
// referenceEditSink also turns on the tracking of source offsets, which the other two sinks don't
// need.
struct CollectorState
{
    const char* source = nullptr;
    size_t sourceSize = 0;
    std::set<wxString>* imageIdSink = nullptr;
    std::set<wxString>* externalUrlSink = nullptr;
    ReferenceEditCollector* referenceEditSink = nullptr;
    // Source position reached so far, and open image spans.
    size_t cursor = 0;
    // Used as a stack: an image may stand in the alternative text of another, and the one that
    // ends first is the last one pushed.
    std::vector<PendingImage> images;
};

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Skips spaces, tabs and at most one line end.
size_t SkipDestinationSpace(const char* t, size_t n, size_t i)
{
    bool lineEnd = false;
    while (i < n)
    {
        if (IsSpaceOrTab(t[i]))
            ++i;
        else if ((t[i] == '\n' || t[i] == '\r') && !lineEnd)
        {
            // A second line end would be a blank line, which ends the paragraph, so the skip stops
            // in front of it. CR LF counts as one line end.
            lineEnd = true;
            i += (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
        }
        else
            break;
    }
    return i;
}

bool IsAsciiPunct(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// A backslash before punctuation takes the character after it along.
size_t EscapedStep(const char* t, size_t n, size_t i)
{
    // For example "\)" is stepped over as two bytes, so its ")" closes nothing, while in "\a" the
    // backslash is an ordinary character and only one byte is passed.
    return (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1])) ? 2 : 1;
}

// End of a destination "<...>" that begins at i, or npos.
size_t SkipAngleDestination(const char* t, size_t n, size_t i)
{
    ++i;
    while (i < n && t[i] != '>')
    {
        // Neither a line end nor an unescaped "<" may stand in this form, so the whole destination
        // is rejected rather than ended here.
        if (t[i] == '\n' || t[i] == '<')
            return std::string::npos;
        i += EscapedStep(t, n, i);
    }
    if (i >= n)
        return std::string::npos;
    return i + 1;
}

// End of a destination without angle brackets that begins at i.
size_t SkipBareDestination(const char* t, size_t n, size_t i)
{
    // Counts open parentheses so that balanced ones stay in the destination: in "a(b)c)" the first
    // ")" brings depth back to 0 and the second one ends the scan, at offset 5.
    int depth = 0;
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c <= 0x20 || c == 0x7F)
            break;
        if (c == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1]))
        {
            i += 2;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
        {
            if (depth == 0)
                break;
            --depth;
        }
        ++i;
    }
    return i;
}

// Past a title that opens at i and the space after it, or npos.
size_t SkipTitle(const char* t, size_t n, size_t i)
{
    const char close = t[i] == '(' ? ')' : t[i];
    ++i;
    while (i < n && t[i] != close)
        i += EscapedStep(t, n, i);
    if (i >= n)
        return std::string::npos;
    return SkipDestinationSpace(t, n, i + 1);
}

// End of an inline destination "(...)" that begins at i, or npos.
size_t ParseInlineDestination(const char* t, size_t n, size_t i)
{
    if (i >= n || t[i] != '(')
        return std::string::npos;
    i = SkipDestinationSpace(t, n, i + 1);
    // A bare destination may be empty: for "()" the scan returns at once with i on the ")", and
    // the result is the offset after it.
    i = (i < n && t[i] == '<') ? SkipAngleDestination(t, n, i) : SkipBareDestination(t, n, i);
    if (i == std::string::npos)
        return std::string::npos;
    const size_t afterDest = i;
    i = SkipDestinationSpace(t, n, i);
    // A title needs space between it and the destination. Without any, i equals afterDest, the
    // quote is not taken as a title and the test for ")" below fails.
    if (i < n && (t[i] == '"' || t[i] == '\'' || t[i] == '(') && i > afterDest)
        i = SkipTitle(t, n, i);
    if (i == std::string::npos || i >= n || t[i] != ')')
        return std::string::npos;
    return i + 1;
}

// End of a reference label "[...]" that begins at i, or npos.
size_t ParseLabel(const char* t, size_t n, size_t i)
{
    if (i >= n || t[i] != '[')
        return std::string::npos;
    for (++i; i < n && i < 1200; ++i)
    {
        // An escaped bracket belongs to the label; the loop's own step then passes the second
        // byte.
        if (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1]))
            ++i;
        else if (t[i] == '[')
            return std::string::npos;
        else if (t[i] == ']')
            return i + 1;
    }
    return std::string::npos;
}

// Makes labels comparable: runs of space and line ends become one space, those at either end
// vanish and case is dropped. "  My \n Pic " becomes "my pic".
wxString NormalizeLabel(std::string_view label)
{
    std::string collapsed;
    bool space = false;
    for (char c : label)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            space = !collapsed.empty();
        else
        {
            // The space is written only once another character follows, which is why trailing
            // space never gets into the result.
            if (space)
                collapsed.push_back(' ');
            space = false;
            collapsed.push_back(c);
        }
    }
    return wxString::FromUTF8(collapsed.data(), collapsed.size()).Lower();
}

// Whether the reference definition that the source pointer lies in carries
// the label.
bool DefinitionHasLabel(const CollectorState& s, size_t srcOffset, std::string_view label)
{
    // Walks backwards from the destination. In "[pic]: <a.png>" srcOffset is 8; the "<" and the
    // space are stepped over to 6, "]:" is found at 4 and 5, and the label is bytes 1 to 3, "pic".
    const char* t = s.source;
    size_t i = srcOffset;
    if (i > 0 && t[i - 1] == '<')
        --i;
    while (i > 0 && (IsSpaceOrTab(t[i - 1]) || t[i - 1] == '\n' || t[i - 1] == '\r'))
        --i;
    if (i < 2 || t[i - 1] != ':' || t[i - 2] != ']')
        return false;
    const size_t labelEnd = i - 2;
    size_t b = labelEnd;
    while (b > 0 && t[b - 1] != '[' && labelEnd - b < 1200)
        --b;
    if (b == 0 || t[b - 1] != '[')
        return false;
    return NormalizeLabel(std::string_view(t + b, labelEnd - b)) == NormalizeLabel(label);
}

// Finds "!" of an image span that starts now (collector with edits).
void LocateImageStart(CollectorState& s, PendingImage& image)
{
    // Relies on callbacks arriving in source order: the cursor is past all earlier text and
    // images, so the next "![" is taken as this one.
    const char* t = s.source;
    for (size_t i = s.cursor; i + 1 < s.sourceSize; ++i)
        if (t[i] == '!' && t[i + 1] == '[')
        {
            image.offsetsKnown = true;
            image.imageBegin = i;
            // The cursor goes just inside the alternative text, where a nested image may start.
            s.cursor = i + 2;
            return;
        }
}

// The end of a reference "[label]", "[]" or none at destBegin, false where
// the source pointer shows that the image's source is not that
// reference's definition.
bool LocateReferenceDestination(const CollectorState& s, const PendingImage& image, size_t destBegin,
                                std::string_view label, size_t& destEnd)
{
    const char* t = s.source;
    const size_t labelEnd = ParseLabel(t, s.sourceSize, destBegin);
    destEnd = destBegin;
    if (labelEnd != std::string::npos)
    {
        destEnd = labelEnd;
        // "[]" is exactly two bytes long and keeps the label passed in, the alternative text.
        // "![cat][pets]" looks up "pets", whereas "![cat][]" and "![cat]" look up "cat".
        if (labelEnd > destBegin + 2)
            label = std::string_view(t + destBegin + 1, labelEnd - destBegin - 2);
    }
    // Without a usable source pointer nothing contradicts the reference, so it is accepted.
    if (!InSource(s.source, s.sourceSize, image.srcText, image.srcSize) || image.srcSize == 0)
        return true;
    const size_t srcOff = static_cast<size_t>(image.srcText - t);
    // A source that lies within the image's own text can't come from a definition elsewhere.
    if (srcOff >= image.imageBegin && srcOff < destEnd)
        return false;
    return DefinitionHasLabel(s, srcOff, label);
}

// Works out destBegin and destEnd of an image that ends now.
bool LocateImageDestination(CollectorState& s, const PendingImage& image, size_t& destBegin, size_t& destEnd,
                            bool& elsewhere)
{
    if (!image.offsetsKnown)
        return false;
    const char* t = s.source;
    const size_t n = s.sourceSize;
    // Starting at the cursor passes over text and nested images already reported, so a "]" in
    // those isn't mistaken for the end of the alternative text.
    size_t i = std::max(s.cursor, image.imageBegin + 2);
    while (i < n && t[i] != ']')
        i += EscapedStep(t, n, i);
    if (i >= n)
        return false;
    destBegin = i + 1;
    const bool srcInSource =
        InSource(s.source, s.sourceSize, image.srcText, image.srcSize) && image.srcSize > 0;
    const size_t srcOff = srcInSource ? static_cast<size_t>(image.srcText - t) : 0;
    const std::string_view label(t + image.imageBegin + 2, destBegin - 1 - (image.imageBegin + 2));
    const size_t inlineEnd = ParseInlineDestination(t, n, destBegin);
    // Parentheses after the "]" count as the destination only if they parse and, where the source
    // pointer is usable, it falls between them. Otherwise the image is treated as a reference.
    elsewhere =
        !(inlineEnd != std::string::npos && (!srcInSource || (srcOff >= destBegin && srcOff < inlineEnd)));
    if (!elsewhere)
        destEnd = inlineEnd;
    else if (!LocateReferenceDestination(s, image, destBegin, label, destEnd))
        return false;
    // The next search starts behind this destination, so a "![" in its title is not taken for an
    // image. It also keeps the edits in ascending order without overlap.
    s.cursor = std::max(s.cursor, destEnd);
    return true;
}

// Writes the decoded title so that it decodes to the same text again between double quotes.
// Entities also keep a line end on one line and stop a "|" from splitting a table cell.
std::string EscapeTitle(const std::string& title)
{
    std::string out;
    for (char c : title)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '\\':
            out += "&#92;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '|':
            out += "&#124;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// The stored image an image's source names; through the map where edits
// carry one.
wxString ImageIdOf(const ReferenceEditCollector* edits, const wxString& source)
{
    // With a map, a source it lacks yields an empty id, which CollectImage takes as nothing to do.
    if (!edits || !edits->sourceToId)
        return MarkdownImages::GetImageIdFromPath(source);
    const auto it = edits->sourceToId->find(source);
    return it != edits->sourceToId->end() ? it->second : wxString();
}

// The edit that makes the destination [begin, end) name the stored image.
ImageReferenceEdit MakeReferenceEdit(const PendingImage& image, const wxString& source, const wxString& id,
                                     size_t begin, size_t end)
{
    ImageReferenceEdit edit;
    edit.begin = begin;
    edit.end = end;
    // The range covers the parentheses or the "[label]", so a reference turns into an inline
    // image. For a bare "![cat]" begin equals end and the text is purely inserted.
    std::string replacement = "(" + std::string(MarkdownImages::MakeImagePath(id).utf8_str());
    if (!image.title.empty())
        replacement += " \"" + EscapeTitle(image.title) + "\"";
    replacement += ")";
    edit.replacement = wxString::FromUTF8(replacement.data(), replacement.size());
    edit.source = source;
    return edit;
}

// Runs when an image span ends and passes the image to one sink: internet addresses if that sink
// is set, otherwise edits, otherwise ids.
void CollectImage(CollectorState& s, const PendingImage& image)
{
    ReferenceEditCollector* edits = s.referenceEditSink;
    size_t destBegin = 0, destEnd = 0;
    bool elsewhere = false;
    if (edits)
    {
        // Comes before the other tests because it also moves the cursor, which later images need
        // even if this one gets no edit.
        if (!LocateImageDestination(s, image, destBegin, destEnd, elsewhere))
            return;
        // Without a map only references are rewritten and inline images stay as they are. An image
        // that reaches outside the requested range is left alone too.
        if ((!elsewhere && !edits->sourceToId) || image.imageBegin < edits->rangeBegin ||
            destEnd > edits->rangeEnd)
            return;
    }
    const wxString source = wxString::FromUTF8(image.source.data(), image.source.size());
    if (s.externalUrlSink)
    {
        if (IsWebUrl(source))
            s.externalUrlSink->insert(source);
        return;
    }
    const wxString id = ImageIdOf(edits, source);
    if (id.empty())
        return;
    if (edits)
        edits->edits.push_back(MakeReferenceEdit(image, source, id, destBegin, destEnd));
    else if (s.imageIdSink)
        s.imageIdSink->insert(id);
}

// Blocks carry nothing to collect; returning 0 lets md4c go on, where another value would stop the
// parse.
int EnterBlock(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}

int LeaveBlock(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}

int EnterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    CollectorState& s = *static_cast<CollectorState*>(user);
    if (type != MD_SPAN_IMG)
        return 0;
    const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    PendingImage image;
    // Source and title are decoded into strings of their own, since they are needed again in
    // LeaveSpan, after this callback's detail is gone.
    image.source = DecodeAttribute(d->src);
    image.title = DecodeAttribute(d->title);
    image.srcText = d->src.text;
    image.srcSize = d->src.size;
    if (s.referenceEditSink)
        LocateImageStart(s, image);
    s.images.push_back(std::move(image));
    return 0;
}

int LeaveSpan(MD_SPANTYPE type, void*, void* user)
{
    CollectorState& s = *static_cast<CollectorState*>(user);
    if (type != MD_SPAN_IMG || s.images.empty())
        return 0;
    const PendingImage image = std::move(s.images.back());
    s.images.pop_back();
    CollectImage(s, image);
    return 0;
}

// Only how far the text reaches counts.
int Text(MD_TEXTTYPE, const MD_CHAR* text, MD_SIZE size, void* user)
{
    CollectorState& s = *static_cast<CollectorState*>(user);
    // Text that md4c supplies from outside the source has no offset and is ignored; the maximum
    // keeps the cursor from moving back.
    if (s.referenceEditSink && InSource(s.source, s.sourceSize, text, size) && size > 0)
        s.cursor = std::max(s.cursor, static_cast<size_t>(text - s.source) + size);
    return 0;
}
} // namespace

// Gives true when the parse ran to its end. Offsets in the edits are bytes of utf8, not characters
// of a wxString. The parser flags decide which spans count as images.
bool CollectImages(const std::string& utf8, std::set<wxString>* imageIds, std::set<wxString>* externalUrls,
                   ReferenceEditCollector* edits)
{
    CollectorState s;
    s.source = utf8.data();
    s.sourceSize = utf8.size();
    s.imageIdSink = imageIds;
    s.externalUrlSink = externalUrls;
    s.referenceEditSink = edits;
    return Md4c::Parse(utf8, kRenderParserFlags, {EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text}, &s) ==
           0;
}
} // namespace MarkdownHtml
