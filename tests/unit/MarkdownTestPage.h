// A rendered page's body, between the frame every page of the test colours has.
#pragma once

#include "markdown/MarkdownHtml.h"

#include <cstring>
#include <gtest/gtest.h>
#include <wx/colour.h>

namespace MarkdownTestPage
{
// The first three colours must match the hex values in kHead, or the frame checks in Body fail.
// The fourth is not part of the frame.
inline const MarkdownHtml::PageColours kColours{wxColour(255, 255, 255), wxColour(0, 0, 0),
                                                wxColour(0x17, 0x48, 0x89), wxColour(0x80, 0, 0)};
inline constexpr char kHead[] = "<html><body bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#174889\">";
inline constexpr char kTail[] = "</body></html>";

inline wxString Body(const wxString& markdown, const MarkdownHtml::RenderOptions* options = nullptr,
                     const MarkdownHtml::SearchHighlight* highlight = nullptr,
                     const MarkdownHtml::RenderContext* context = nullptr)
{
    wxString html;
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value. The last
    // three arguments are in a different order from Body's own.
    EXPECT_TRUE(MarkdownHtml::RenderPage(markdown, kColours, html, highlight, context, options));
    EXPECT_TRUE(html.StartsWith(kHead)) << html;
    EXPECT_TRUE(html.EndsWith(kTail)) << html;
    // Both frame texts are ASCII, so their byte lengths are also character counts.
    return html.Mid(strlen(kHead), html.length() - strlen(kHead) - strlen(kTail));
}
} // namespace MarkdownTestPage
