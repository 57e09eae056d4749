// The one UTF-8 encoder of a code point and the one strict decoder of a
// character.
#pragma once

#include <cstddef>

// Writes the UTF-8 form of c (a valid code point) to out, which has room for
// 4 bytes; returns its length.
inline size_t EncodeUtf8(char* out, char32_t c)
{
    if (c < 0x80)
    {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Decodes one character of strict UTF-8 from the left (> 0) bytes at p into
// out; returns its length, or 0 when the bytes are no valid character
// (a stray or overlong form, a surrogate, beyond U+10FFFF or cut off).
inline size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& out)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
    {
        out = lead;
        return 1;
    }
    size_t length;
    char32_t c, min;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        c = lead & 0x1F;
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        c = lead & 0x0F;
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        c = lead & 0x07;
        min = 0x10000;
    }
    else
        return 0;
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return length;
}
