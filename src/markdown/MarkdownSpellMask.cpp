/*
 * Builds a mask as long as the source by starting from spaces and copying back the bytes that md4c
 * reports as normal text outside autolinks. Since each byte returns to its own offset, a position
 * in the mask is also one in the source. A second pass blanks note links, which the parser leaves
 * in the prose. A set cancel flag stops either pass and gives an empty result.
 */
#include "markdown/MarkdownSpellMask.h"

#include "markdown/Md4cParse.h"
#include "text/NoteLinks.h"

#include <algorithm>
#include <cstring>
#include <md4c.h>

namespace MarkdownHtml
{
namespace
{
// Tables, no raw HTML, bare web, "www." and e-mail addresses as autolinks.
constexpr unsigned kSpellMaskFlags = 0x56C;

struct SpellMaskState
{
    const char* source = nullptr;
    size_t length = 0;
    std::string mask;
    bool inAutolink = false;
    const std::atomic<bool>* cancel = nullptr;
};

// Relaxed order is enough, as no other data is handed over together with the flag.
bool Cancelled(const SpellMaskState& s)
{
    return s.cancel && s.cancel->load(std::memory_order_relaxed);
}

// Sets offset only when the whole piece lies within the source. Comparing size with the bytes left
// avoids a sum that could wrap.
bool InSource(const SpellMaskState& s, const char* p, size_t size, size_t& offset)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(s.source);
    const uintptr_t q = reinterpret_cast<uintptr_t>(p);
    if (!p || q < b || q >= b + s.length || size > b + s.length - q)
        return false;
    offset = static_cast<size_t>(q - b);
    return true;
}

int SpellMaskBlock(MD_BLOCKTYPE, void*, void* user)
{
    // A nonzero return makes md4c stop, so cancelling arrives in MakeSpellCheckMask as a failed
    // parse.
    return Cancelled(*static_cast<SpellMaskState*>(user)) ? 1 : 0;
}

int SpellMaskEnterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    auto& s = *static_cast<SpellMaskState*>(user);
    if (Cancelled(s))
        return 1;
    if (type == MD_SPAN_A)
        s.inAutolink = static_cast<MD_SPAN_A_DETAIL*>(detail)->is_autolink != 0;
    return 0;
}

int SpellMaskLeaveSpan(MD_SPANTYPE type, void*, void* user)
{
    auto& s = *static_cast<SpellMaskState*>(user);
    if (type == MD_SPAN_A)
        s.inAutolink = false;
    return 0;
}

int SpellMaskText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    auto& s = *static_cast<SpellMaskState*>(user);
    if (Cancelled(s))
        return 1;
    size_t offset = 0;
    const bool inSource = InSource(s, text, size, offset);
    // Code, entities and text from outside the source stay blank, as do autolinks. The text of an
    // ordinary link is still checked.
    if (type != MD_TEXT_NORMAL || s.inAutolink || !inSource)
        return 0;
    std::memcpy(&s.mask[offset], text, size);
    return 0;
}

bool IsLinkSpace(char c)
{
    return c == ' ';
}

} // namespace

std::string MakeSpellCheckMask(std::string_view source, const std::atomic<bool>* cancel)
{
    // md4c counts sizes in 32 bits.
    if (source.size() > 0xFFFFFFFFull)
        return std::string();
    SpellMaskState s;
    s.cancel = cancel;
    s.source = source.data();
    s.length = source.size();
    s.mask.assign(source.size(), ' ');
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n')
            s.mask[i] = '\n';
    if (Md4c::Parse(source, kSpellMaskFlags,
                    {SpellMaskBlock, SpellMaskBlock, SpellMaskEnterSpan, SpellMaskLeaveSpan, SpellMaskText},
                    &s) != 0)
        return std::string();
    if (s.mask.size() <= 2)
        return s.mask;
    size_t from = 0;
    for (;;)
    {
        if (Cancelled(s))
            return std::string();
        // The search runs on the mask, so an address that is already blank does not cause its line
        // to be scanned.
        const size_t hit = s.mask.find("://", from);
        if (hit == std::string::npos)
            break;
        const size_t lineStart =
            source.rfind('\n', hit) == std::string_view::npos ? 0 : source.rfind('\n', hit) + 1;
        size_t lineEnd = source.find('\n', hit);
        if (lineEnd == std::string_view::npos)
            lineEnd = source.size();
        // The line comes from the source, where no part of a link is blanked. Each byte becomes
        // one UTF-16 unit without decoding, which keeps span positions equal to byte offsets.
        std::u16string line(lineEnd - lineStart, u' ');
        for (size_t i = lineStart; i < lineEnd; ++i)
            line[i - lineStart] = static_cast<unsigned char>(source[i]);
        for (size_t at = 0;;)
        {
            const NoteLinkSpan span = FindNoteLink(line, at);
            if (!span.found || span.end <= span.start)
                break;
            // A blank at the start means the parser already excluded that spot. The search moves
            // on by one character only, so a link that starts further inside the span is still
            // found.
            if (IsLinkSpace(s.mask[lineStart + span.start]))
            {
                at = span.start + 1;
                continue;
            }
            for (size_t i = span.start; i < span.end; ++i)
                if (s.mask[lineStart + i] != '\n')
                    s.mask[lineStart + i] = ' ';
            at = span.end;
        }
        // The whole line has been dealt with, including any further "://" in it.
        from = lineEnd;
    }
    return s.mask;
}
} // namespace MarkdownHtml
