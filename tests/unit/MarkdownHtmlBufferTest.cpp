/*
 * Checks that HtmlBuffer and AppendEscaped produce the same bytes as a plain std::string built the
 * slow way. Escaped is the reference: it handles one character at a time and so has no block steps
 * or offsets to get wrong.
 */
#include "markdown/MarkdownHtmlBuffer.h"

#include <gtest/gtest.h>
#include <string>

using namespace MarkdownHtml;

namespace
{
std::string Escaped(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c == '"'   ? "&quot;"
               : c == '&' ? "&amp;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
                          : std::string(1, c);
    return out;
}
} // namespace

// Escapes at every offset of texts of every length around the 8- and
// 16-byte steps, and across the slices of a long text.
TEST(MarkdownHtmlBuffer, EscapesAtEveryOffset)
{
    const char specials[] = {'"', '&', '<', '>'};
    HtmlBuffer out;
    for (size_t length = 0; length <= 40; ++length)
        for (size_t at = 0; at < length; ++at)
            for (char special : specials)
            {
                std::string text(length, 'a');
                text[at] = special;
                // A second special goes to the mirrored place: length 5 with at 1 puts "<" at 3.
                // In the middle of an odd length it replaces the first one.
                text[length - 1 - at] = '<';
                // The buffer is reused and starts with "x", so the escaped text must be added
                // after existing content.
                out.clear();
                out.append("x");
                AppendEscaped(out, text);
                ASSERT_EQ(out.view(), "x" + Escaped(text)) << length << " " << at;
            }
    std::string text;
    // At i = 0 both conditions hold and "&" wins. The 20000 ">" added below grow to 80000 bytes,
    // four for each.
    for (int i = 0; i < 30000; ++i)
        text += (i % 97 == 0) ? '&' : (i % 4099 == 0) ? '"' : static_cast<char>('a' + i % 26);
    text += std::string(20000, '>');
    HtmlBuffer big;
    AppendEscaped(big, text);
    EXPECT_EQ(big.view(), Escaped(text));
}

TEST(MarkdownHtmlBuffer, GrowsAndCutsBack)
{
    HtmlBuffer out;
    std::string expected;
    for (int i = 0; i < 5000; ++i)
    {
        const std::string piece = std::to_string(i) + "<p>";
        out.append(piece);
        out.push_back('.');
        expected += piece + '.';
    }
    EXPECT_EQ(out.view(), expected);
    // The first pieces are "0<p>." and "1<p>.", five bytes each, so the cut falls right after the
    // second.
    out.Truncate(10);
    out.append("end");
    EXPECT_EQ(out.view(), expected.substr(0, 10) + "end");
}
