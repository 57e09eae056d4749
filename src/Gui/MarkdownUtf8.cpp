/*
 * Converts between wxString and UTF-8 one code point at a time. FromWx encodes through Append,
 * with a short cut for ASCII, and ToWx decodes through Next. Neither direction fails: what can't
 * be encoded or decoded becomes U+FFFD.
 */
#include "Gui/MarkdownUtf8.h"

namespace MarkdownUtf8
{
// Surrogates and values above U+10FFFF are replaced first, so the output is always valid UTF-8.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void Append(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string FromWx(const wxString& text)
{
    const std::wstring& w = text.ToStdWstring();
    std::string out;
    // A guess with a quarter to spare; text with many non-ASCII characters still makes the string
    // grow.
    out.reserve(w.size() + w.size() / 4);
    for (size_t i = 0; i < w.size(); ++i)
    {
        char32_t c = static_cast<char32_t>(w[i]);
        if (c < 0x80)
        {
            // Runs of ASCII are the common case.
            size_t j = i;
            while (j < w.size() && static_cast<char32_t>(w[j]) < 0x80)
                ++j;
            const size_t start = out.size();
            out.resize(start + (j - i));
            for (size_t k = i; k < j; ++k)
                out[start + (k - i)] = static_cast<char>(w[k]);
            // The loop's own ++i then lands on j, the first character after the run.
            i = j - 1;
            continue;
        }
        Append(out, c);
    }
    return out;
}

// Decodes the code point at i and moves i past it; i must be less than text.size(). Malformed
// input consumes a single byte, so a caller's loop always advances and picks up again at the next
// valid character: E2 82 41 gives U+FFFD twice and then "A".
char32_t Next(std::string_view text, size_t& i)
{
    const unsigned char b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80)
    {
        ++i;
        return b0;
    }
    int extra;
    char32_t c;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        extra = 1;
        c = b0 & 0x1F;
        min = 0x80;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        extra = 2;
        c = b0 & 0x0F;
        min = 0x800;
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        extra = 3;
        c = b0 & 0x07;
        min = 0x10000;
    }
    else
    {
        ++i;
        return 0xFFFD;
    }
    // A sequence needs extra + 1 bytes; this one is cut off by the end of the text.
    if (text.size() - i <= static_cast<size_t>(extra))
    {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses values written with more bytes than needed, such as E0 80 80 for 0, as well as
    // surrogates such as ED A0 80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

wxString ToWx(std::string_view text)
{
    std::wstring w;
    w.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
        w.push_back(static_cast<wchar_t>(Next(text, i)));
    return wxString(w);
}
} // namespace MarkdownUtf8
