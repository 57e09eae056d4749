// The renderer's span callbacks: one function per span type (links, images,
// emphasis, code), images with their label, size and status.
#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownRenderResources.h"

#include <algorithm>
#include <cstdio>
#include <wx/intl.h>

namespace MarkdownHtml::Render
{
namespace
{
using namespace std::literals;

// Links -----------------------------------------------------------------------

// Whether a link target is kept: a note link, a web address or a local file.
bool IsLinkKept(std::string_view href)
{
    if (StartsWithNoCase(href, "quillmark://") || StartsWithNoCase(href, "qm://"))
        return true;
    if (StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://"))
        return IsWebUrlUtf8(href);
    const bool maybeFile = StartsWithNoCase(href, "file:") || (href.size() >= 3 && href[1] == ':');
    return maybeFile && !FileUrlToPathUtf8(href).empty();
}

bool EndsAddressRun(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A bare address that md4c ended where the written address goes on (at
// "x;y", "(b))+ok", "?y=1!z"): only punctuation may follow it before the
// next space. The scan ends at the first other character, so the scans of
// all addresses together stay linear.
bool IsCutAddress(const RenderState& s, const MD_ATTRIBUTE& href)
{
    if (href.size == 0 || !InSource(s, href.text, href.size))
        return false;
    const size_t begin = static_cast<size_t>(href.text - s.source);
    size_t at = begin + href.size;
    if (begin > 0 && s.source[begin - 1] == '<' && at < s.sourceSize && s.source[at] == '>')
        return false;
    for (; at < s.sourceSize && !EndsAddressRun(s.source[at]); ++at)
        if (s.source[at] == '\0' || !std::strchr("?!.,:;*_~)]|\"'", s.source[at]))
            return true;
    return false;
}

// Counts the open link spans; true for one inside another (md4c gives an
// autolink inside a link's text), which is only text.
bool IsNestedLink(RenderState& s, bool entering)
{
    if (entering)
        return ++s.linkDepth > 1;
    return s.linkDepth == 0 || --s.linkDepth > 0;
}

void OpenHtmlLink(RenderState& s, const MD_SPAN_A_DETAIL& d)
{
    const std::string href = DecodeAttribute(d.href);
    s.linkOpen = IsLinkKept(href) && !(d.is_autolink && IsCutAddress(s, d.href));
    if (!s.linkOpen)
        return;
    s.html += "<a href=\"";
    AppendEscaped(s.html, href);
    s.html += "\">";
}

void CloseHtmlLink(RenderState& s)
{
    if (s.linkOpen)
        s.html += "</a>";
    s.linkOpen = false;
}

void EnterLink(RenderState& s, const MD_SPAN_A_DETAIL& d)
{
    if (IsNestedLink(s, true))
        return;
    if (s.conversionMode)
        BeginPlainLink(s, d);
    else if (s.colours)
        OpenHtmlLink(s, d);
}

void LeaveLink(RenderState& s)
{
    if (IsNestedLink(s, false))
        return;
    if (s.conversionMode)
        EndPlainLink(s);
    else if (s.colours)
        CloseHtmlLink(s);
}

// Images ----------------------------------------------------------------------

std::string Trimmed(std::string_view t)
{
    auto ws = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = t.size();
    while (b < e && ws(t[b]))
        ++b;
    while (e > b && ws(t[e - 1]))
        --e;
    return std::string(t.substr(b, e - b));
}

// The image in place of its label written at labelHtml; a search match over
// the label keeps it visible before the image.
void WriteImageTag(RenderState& s, const MarkdownImages::ResolvedImage& resolved, const std::string& label,
                   size_t labelHtml, size_t labelPlain)
{
    std::string altAttr;
    const bool overlaps = s.highlight && labelPlain < s.highlight->end && s.plainLength > s.highlight->start;
    if (overlaps)
        s.html.push_back(' ');
    else
    {
        s.html.Truncate(labelHtml);
        while (!s.matchHtmlRanges.empty() && s.matchHtmlRanges.back().first > labelHtml)
            s.matchHtmlRanges.pop_back();
        if (!s.matchHtmlRanges.empty() && s.matchHtmlRanges.back().second > labelHtml)
            s.matchHtmlRanges.back().second = labelHtml;
        altAttr = label;
    }
    s.html.append("<img src=\"");
    AppendEscaped(s.html, std::string(resolved.url.utf8_str()));
    char dims[64];
    snprintf(dims, sizeof dims, "\" width=\"%d\" height=\"%d\" alt=\"", resolved.size.GetWidth(),
             resolved.size.GetHeight());
    s.html.append(std::string_view(dims));
    AppendEscaped(s.html, altAttr);
    s.html.append("\">");
}

// After the label of an internet image the preview says how its download is.
void WriteExternalImageStatus(RenderState& s, const wxString& src)
{
    wxString status;
    if (s.context->externalImageStatus)
        status = s.context->externalImageStatus(src);
    if (status.empty())
        status = wxGetTranslation("(External image)");
    s.html.push_back(' ');
    AppendEscaped(s.html, std::string(status.utf8_str()));
}

MarkdownImages::ResolvedImage ResolveImage(const RenderState& s, const wxString& src)
{
    if (!s.context || !s.context->resources || src.empty())
        return MarkdownImages::ResolvedImage();
    const int width = std::max(1, s.context->contentWidth - s.currentIndent);
    return s.context->resources->Resolve(src, s.context->imageProvider,
                                         wxSize(width, s.context->maxImageHeight));
}

// An image: its label "[alt]" in the text, then the image itself where it
// resolves.
void EmitImage(RenderState& s, const std::string& src)
{
    const std::string alt = Trimmed(s.altText);
    const std::string label =
        "[" + (alt.empty() ? std::string(wxGetTranslation("Image").utf8_str()) : alt) + "]";
    const size_t labelHtml = s.html.size();
    const size_t labelPlain = s.plainLength;
    const wxString srcWx = wxString::FromUTF8(src.data(), src.size());
    const MarkdownImages::ResolvedImage resolved = ResolveImage(s, srcWx);
    EmitText(s, label);
    if (s.conversionMode && !src.empty())
        EmitText(s, " (" + src + ")");
    if (!resolved.url.empty())
    {
        if (s.colours)
            WriteImageTag(s, resolved, label, labelHtml, labelPlain);
        return;
    }
    if (s.context && s.options && s.colours && IsWebUrl(srcWx))
        WriteExternalImageStatus(s, srcWx);
}

// Inside an image only its text counts, as the alternative text.
void EnterImage(RenderState& s, const MD_SPAN_IMG_DETAIL& d)
{
    if (s.imageDepth++ != 0)
        return;
    s.altText.clear();
    s.imageSource = DecodeAttribute(d.src);
}

void LeaveImage(RenderState& s)
{
    if (s.imageDepth == 0 || --s.imageDepth != 0)
        return;
    const std::string src = std::move(s.imageSource);
    s.imageSource.clear();
    EmitImage(s, src);
}
} // namespace

int EnterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    RenderState& s = State(user);
    FlushPendingText(s);
    if (type == MD_SPAN_IMG)
    {
        EnterImage(s, *static_cast<MD_SPAN_IMG_DETAIL*>(detail));
        return 0;
    }
    if (s.imageDepth != 0)
        return 0;
    switch (type)
    {
    case MD_SPAN_A:
        EnterLink(s, *static_cast<MD_SPAN_A_DETAIL*>(detail));
        break;
    case MD_SPAN_EM:
        Html(s, "<i>");
        break;
    case MD_SPAN_STRONG:
        Html(s, "<b>");
        break;
    case MD_SPAN_CODE:
        OpenCode(s, "<tt>");
        break;
    default:
        break;
    }
    return 0;
}

int LeaveSpan(MD_SPANTYPE type, void* /*detail*/, void* user)
{
    RenderState& s = State(user);
    FlushPendingText(s);
    if (type == MD_SPAN_IMG)
    {
        LeaveImage(s);
        return 0;
    }
    if (s.imageDepth != 0)
        return 0;
    switch (type)
    {
    case MD_SPAN_A:
        LeaveLink(s);
        break;
    case MD_SPAN_EM:
        Html(s, "</i>");
        break;
    case MD_SPAN_STRONG:
        Html(s, "</b>");
        break;
    case MD_SPAN_CODE:
        CloseCode(s, "</tt>");
        break;
    default:
        break;
    }
    return 0;
}
} // namespace MarkdownHtml::Render
