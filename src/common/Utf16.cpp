/*
 * Converts text between wxString and UTF-16 and translates positions between the two. The index
 * functions walk from the start, counting two units for a code point of 0x10000 or more and one
 * otherwise, so each call costs time in proportion to the text it passes.
 */
#include "common/Utf16.h"

std::u16string ToUtf16(const wxString& text)
{
    std::u16string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            // U+1F600 gives v = 0xF600: the upper bits 0x3D make 0xD83D, the lower ten bits 0x200
            // make 0xDE00.
            const wxUint32 v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
    return out;
}

wxString FromUtf16(const char16_t* text, size_t length)
{
    wxString out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        wxUint32 c = text[i];
        // The length test keeps a high surrogate at the very end from reading past the text; like
        // other unpaired surrogates, it becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out += wxUniChar(c);
    }
    return out;
}

wxString FromUtf16(const std::u16string& text)
{
    return FromUtf16(text.data(), text.size());
}

size_t Utf16Length(const wxString& text)
{
    size_t n = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        n += static_cast<wxUint32>((*it).GetValue()) >= 0x10000 ? 2 : 1;
    return n;
}

size_t Utf16ToCodePointIndex(const wxString& text, size_t utf16Index)
{
    size_t units = 0, index = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++index)
    {
        const size_t width = static_cast<wxUint32>((*it).GetValue()) >= 0x10000 ? 2 : 1;
        // For "a", U+1F600, "b" and index 2, the pair covers units 1 and 2; 1 + 2 > 2, so the
        // result is 1.
        if (units + width > utf16Index)
            return index;
        units += width;
    }
    return text.length();
}

size_t CodePointToUtf16Index(const wxString& text, size_t codePointIndex)
{
    // An index past the end gives the full UTF-16 length.
    size_t units = 0, index = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end() && index < codePointIndex;
         ++it, ++index)
        units += static_cast<wxUint32>((*it).GetValue()) >= 0x10000 ? 2 : 1;
    return units;
}
