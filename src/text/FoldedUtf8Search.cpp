#include "text/FoldedUtf8Search.h"

#include "common/Utf8.h"

#include <cstring>
#include <cwctype>

namespace
{
// One character of strict UTF-8 at p (lead byte >= 0x80); its length, or 0
// when the bytes are no valid character (overlong, surrogate, beyond
// U+10FFFF or cut off).
size_t DecodeMultiByte(const unsigned char* p, size_t left, char32_t& out)
{
    const unsigned char lead = p[0];
    size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        out = lead & 0x1F;
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        out = lead & 0x0F;
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        out = lead & 0x07;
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
        out = (out << 6) | (p[i] & 0x3F);
    }
    if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF))
        return 0;
    return length;
}

bool Holds(const char* hay, size_t hayLength, const std::string& needle)
{
    return needle.empty() || memmem(hay, hayLength, needle.data(), needle.size()) != nullptr;
}
} // namespace

FoldedUtf8Search::FoldedUtf8Search(const wxString& needle, bool matchCase)
    : m_needle(needle.utf8_string()), m_matchCase(matchCase)
{
    for (int c = 0; c < 128; ++c)
    {
        const wint_t lower = matchCase ? static_cast<wint_t>(c) : std::towlower(static_cast<wint_t>(c));
        m_ascii[static_cast<size_t>(c)] = c != 0 && lower < 0x80 ? static_cast<short>(lower) : -1;
    }
}

std::optional<bool> FoldedUtf8Search::Contains(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (m_matchCase)
    {
        // Only checked: the bytes are the text.
        for (size_t i = 0; i < length;)
        {
            if (p[i] < 0x80)
            {
                if (p[i] == 0)
                    return std::nullopt;
                ++i;
                continue;
            }
            char32_t c = 0;
            const size_t n = DecodeMultiByte(p + i, length - i, c);
            if (n == 0)
                return std::nullopt;
            i += n;
        }
        return Holds(bytes, length, m_needle);
    }
    // Lower-casing makes a character at most half as long again (two bytes
    // to three), so the folded text fits into this.
    const size_t room = length + length / 2 + 4;
    if (m_folded.size() < room)
        m_folded.resize(room);
    char* out = m_folded.data();
    for (size_t i = 0; i < length;)
    {
        if (p[i] < 0x80)
        {
            const short lower = m_ascii[p[i]];
            if (lower < 0)
                return std::nullopt;
            *out++ = static_cast<char>(lower);
            ++i;
            continue;
        }
        char32_t c = 0;
        const size_t n = DecodeMultiByte(p + i, length - i, c);
        if (n == 0)
            return std::nullopt;
        const wint_t lower = std::towlower(static_cast<wint_t>(c));
        if (lower == 0 || lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF))
            return std::nullopt;
        const size_t written = EncodeUtf8(out, static_cast<char32_t>(lower));
        // A lower case longer than its capital by more than half: the string test.
        if (written > n + (n + 1) / 2)
            return std::nullopt;
        out += written;
        i += n;
    }
    return Holds(m_folded.data(), static_cast<size_t>(out - m_folded.data()), m_needle);
}
