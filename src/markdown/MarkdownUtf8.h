// UTF-8 helpers shared by the Markdown code: md4c works on UTF-8 bytes while
// the rest of the program holds wxString.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <wx/string.h>

namespace MarkdownUtf8
{
// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF are written as U+FFFD.
void Append(std::string& out, char32_t c);
// The UTF-8 form of a wxString; never fails (invalid code points become U+FFFD).
std::string FromWx(const wxString& text);
void FromWx(const wxString& text, std::string& out);
// Decodes one code point at text[i] and advances i; malformed sequences give
// U+FFFD and advance by one byte.
char32_t Next(std::string_view text, size_t& i);
// A wxString of UTF-8 bytes; malformed sequences become U+FFFD.
wxString ToWx(std::string_view text);
// Same, into out (no copy of the result).
void ToWx(std::string_view text, wxString& out);
// Number of UTF-16 units of a code point.
inline size_t Utf16Units(char32_t c)
{
    return c >= 0x10000 ? 2 : 1;
}
} // namespace MarkdownUtf8
