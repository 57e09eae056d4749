#include "text/FoldedUtf8Search.h"

#include "common/Utf8.h"

#include <cstring>
#include <cwctype>

namespace
{
// Calls each(c, n) for every character c (n bytes long) of the bytes; false
// when they are no valid UTF-8 or each refuses a character.
template <typename Each> bool EachCharacter(const unsigned char* p, size_t length, Each&& each)
{
    for (size_t i = 0; i < length;)
    {
        char32_t c = p[i];
        size_t n = 1;
        if (c >= 0x80 && (n = DecodeUtf8(p + i, length - i, c)) == 0)
            return false;
        if (!each(c, n))
            return false;
        i += n;
    }
    return true;
}

// Appends the lower case of c (n bytes long) at out; false where the string
// test must decide.
bool AppendFolded(const std::array<short, 128>& ascii, char32_t c, size_t n, char*& out)
{
    if (c < 0x80)
    {
        const short lower = ascii[c];
        if (lower < 0)
            return false;
        *out++ = static_cast<char>(lower);
        return true;
    }
    const wint_t lower = std::towlower(static_cast<wint_t>(c));
    if (lower == 0 || lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF))
        return false;
    const size_t written = EncodeUtf8(out, static_cast<char32_t>(lower));
    // A lower case longer than its capital by more than half: the string test.
    if (written > n + (n + 1) / 2)
        return false;
    out += written;
    return true;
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
        if (!EachCharacter(p, length, [](char32_t c, size_t) { return c != 0; }))
            return std::nullopt;
        return Holds(bytes, length, m_needle);
    }
    // Lower-casing makes a character at most half as long again (two bytes
    // to three), so the folded text fits into this.
    const size_t room = length + length / 2 + 4;
    if (m_folded.size() < room)
        m_folded.resize(room);
    char* out = m_folded.data();
    const bool folded =
        EachCharacter(p, length, [&](char32_t c, size_t n) { return AppendFolded(m_ascii, c, n, out); });
    if (!folded)
        return std::nullopt;
    return Holds(m_folded.data(), static_cast<size_t>(out - m_folded.data()), m_needle);
}
