/*
 * Converts between wxString and UTF-8 in both directions, with fast paths for runs of ASCII and
 * one character at a time for the rest. Invalid input does not fail: a code point that UTF-8
 * cannot carry, or a malformed byte, becomes U+FFFD. The forms that take an output argument
 * replace its contents and can reuse its storage, and the returning forms are built on them.
 */
#include "markdown/MarkdownUtf8.h"

#include "common/Utf8.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownUtf8
{
namespace
{
// Writes the UTF-8 form of c to out (room for 4 bytes); returns its length.
size_t Encode(char* out, char32_t c)
{
    // Lone surrogates and values above U+10FFFF have no valid UTF-8 form.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    return EncodeUtf8(out, c);
}
} // namespace

void Append(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, Encode(bytes, c));
}

std::string FromWx(const wxString& text)
{
    std::string out;
    FromWx(text, out);
    return out;
}

void FromWx(const wxString& text, std::string& out)
{
    const wchar_t* w = text.wx_str();
    const size_t n = text.length();
    out.clear();
    out.reserve(n + n / 4);
    // Bytes gather in this buffer and reach out in large pieces, which spares an append for each
    // character.
    char chunk[8192];
    size_t m = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (m + 16 > sizeof chunk)
        {
            out.append(chunk, m);
            m = 0;
        }
#if defined(__SSE2__)
        static_assert(sizeof(wchar_t) == 4);
        // 16 ASCII characters at a time, narrowed with two saturating packs.
        while (i + 16 <= n && m + 16 <= sizeof chunk)
        {
            const auto* p = reinterpret_cast<const __m128i*>(w + i);
            const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
            const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
            // A bit above the low seven in any of the 16 characters survives the OR, so one test
            // covers them all. The block is then left to the code below, which takes one character
            // before the fast path is tried again.
            const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)),
                                                  _mm_setzero_si128())) != 0xFFFF)
                break;
            // The packs keep the order of the characters, and as each value is at most 0x7F,
            // saturation changes none.
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + m), bytes);
            m += 16;
            i += 16;
        }
        if (i >= n)
            break;
        // The vector loop may have filled the buffer to the last byte, and one character can need
        // four.
        if (m + 4 > sizeof chunk)
        {
            out.append(chunk, m);
            m = 0;
        }
#endif
        const char32_t c = static_cast<char32_t>(w[i]);
        if (c < 0x80)
        {
            chunk[m++] = static_cast<char>(c);
            continue;
        }
        m += Encode(chunk + m, c);
    }
    out.append(chunk, m);
}

// Decodes the character at i and moves i past it. Malformed input uses up a single byte and yields
// U+FFFD, so a loop over the text ends and picks up again at the next valid sequence. i must be
// less than the size of text.
char32_t Next(std::string_view text, size_t& i)
{
    char32_t c;
    const size_t n = DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data() + i), text.size() - i, c);
    if (n == 0)
    {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return c;
}

wxString ToWx(std::string_view text)
{
    wxString out;
    ToWx(text, out);
    return out;
}

void ToWx(std::string_view text, wxString& out)
{
    // The wxString holds a std::wstring: the characters are written into it
    // directly. It never gets more characters than the text has bytes, and
    // keeps its length of the last time, so only what lies beyond that is
    // cleared before it is written.
    static_assert(sizeof(wchar_t) == 4 && std::is_same_v<decltype(out.ToStdWstring()), const std::wstring&>);
    std::wstring& wide = const_cast<std::wstring&>(out.ToStdWstring());
    if (wide.size() < text.size())
        wide.resize(text.size());
    // The pointers stay valid because the string is not resized again until everything is written.
    wchar_t* const begin = wide.data();
    wchar_t* to = begin;
    const char* p = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size)
    {
#if defined(__SSE2__)
        // 16 ASCII bytes at a time, widened with zeros.
        while (i + 16 <= size)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // The mask collects the top bit of each byte, which is set in every byte of a
            // multi-byte sequence.
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
            auto* w = reinterpret_cast<__m128i*>(to);
            _mm_storeu_si128(w, _mm_unpacklo_epi16(lo, zero));
            _mm_storeu_si128(w + 1, _mm_unpackhi_epi16(lo, zero));
            _mm_storeu_si128(w + 2, _mm_unpacklo_epi16(hi, zero));
            _mm_storeu_si128(w + 3, _mm_unpackhi_epi16(hi, zero));
            to += 16;
            i += 16;
        }
        if (i >= size)
            break;
#endif
        uint64_t word;
        // Eight bytes are tested at once through their top bits; memcpy makes the unaligned read
        // valid. This serves what is too short for 16 bytes, and builds without SSE2.
        if (i + 8 <= size && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0))
        {
            for (int k = 0; k < 8; ++k)
                *to++ = static_cast<wchar_t>(p[i + k]);
            i += 8;
            continue;
        }
        *to++ = static_cast<unsigned char>(p[i]) < 0x80 ? static_cast<wchar_t>(p[i++])
                                                        : static_cast<wchar_t>(Next(text, i));
    }
    // Multi-byte sequences leave room unused: "é" is two bytes but one character. Cutting the
    // string here also removes what remained of a longer earlier value.
    wide.resize(static_cast<size_t>(to - begin));
}
} // namespace MarkdownUtf8
