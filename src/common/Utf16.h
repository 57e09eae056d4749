// Conversions between wxString (code points on Linux) and the UTF-16 indices
// that the program's interfaces speak.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

std::u16string ToUtf16(const wxString& text);
wxString FromUtf16(const std::u16string& text);
wxString FromUtf16(const char16_t* text, size_t length);

// UTF-16 length of a wxString.
size_t Utf16Length(const wxString& text);
// Index into wxString (code points) of a UTF-16 index; an index inside a
// surrogate pair maps to the pair's code point; past the end maps to length().
size_t Utf16ToCodePointIndex(const wxString& text, size_t utf16Index);
size_t CodePointToUtf16Index(const wxString& text, size_t codePointIndex);
