#include "markdown/MarkdownHtmlBuffer.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownHtml
{
namespace
{
bool IsEscaped(char c)
{
    return c == '"' || c == '&' || c == '<' || c == '>';
}

char* WriteEscaped(char* p, char c)
{
    switch (c)
    {
    case '"':
        std::memcpy(p, "&quot;", 6);
        return p + 6;
    case '&':
        std::memcpy(p, "&amp;", 5);
        return p + 5;
    case '<':
        std::memcpy(p, "&lt;", 4);
        return p + 4;
    default:
        std::memcpy(p, "&gt;", 4);
        return p + 4;
    }
}

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Whether one of the eight bytes of v is zero.
uint64_t ZeroByte(uint64_t v)
{
    return (v - kOnes) & ~v & (kOnes * 0x80);
}

// Whether one of the eight bytes of v is escaped.
bool AnyEscaped(uint64_t v)
{
    return (ZeroByte(v ^ (kOnes * '"')) | ZeroByte(v ^ (kOnes * '&')) | ZeroByte(v ^ (kOnes * '<')) |
            ZeroByte(v ^ (kOnes * '>'))) != 0;
}
} // namespace

void HtmlBuffer::Grow(size_t n)
{
    m_text.resize(std::max(m_text.size() * 2, m_size + n) + 256);
}

void AppendEscaped(HtmlBuffer& out, std::string_view text)
{
    // Worst case six bytes for one; in slices so that a long text does not
    // ask for six times its size.
    constexpr size_t kSlice = 4096;
    const char* q = text.data();
    const char* const end = q + text.size();
    while (q < end)
    {
        const size_t n = std::min<size_t>(static_cast<size_t>(end - q), kSlice);
        const char* const sliceEnd = q + n;
        char* p = out.Room(n * 6 + 16);
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&');
        const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
        while (sliceEnd - q >= 16)
        {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, amp)),
                                             _mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, gt)));
            // All 16 bytes are stored; only those before the first hit count.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask == 0)
            {
                p += 16;
                q += 16;
                continue;
            }
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            p = WriteEscaped(p + k, q[k]);
            q += k + 1;
        }
#endif
        // Eight bytes at a time, one by one where one of them is escaped.
        while (sliceEnd - q >= 8)
        {
            uint64_t v;
            std::memcpy(&v, q, 8);
            if (!AnyEscaped(v))
            {
                std::memcpy(p, &v, 8);
                p += 8;
                q += 8;
                continue;
            }
            for (const char* e = q + 8; q < e; ++q)
                p = IsEscaped(*q) ? WriteEscaped(p, *q) : (*p = *q, p + 1);
        }
        for (; q < sliceEnd; ++q)
            p = IsEscaped(*q) ? WriteEscaped(p, *q) : (*p = *q, p + 1);
        out.Commit(p);
    }
}
} // namespace MarkdownHtml
