// Bare web addresses in running text ("http://", "https://", "ftp://" and,
// for the spelling mask, "www."), found in one linear pass over a run of
// plain text instead of md4c's permissive autolinks, which are quadratic in
// the number of addresses in one paragraph.
#pragma once

#include <cstddef>
#include <string_view>

namespace MarkdownHtml
{
struct BareAddressRun
{
    std::string_view text; // the whole source; the run is [begin, end) of it
    size_t begin = 0;
    size_t end = 0;
    bool beginStartsLine = false; // begin is where a line's inline content starts
    bool www = false;             // also addresses that begin with "www."
};

// The first address whose scheme (or "www.") begins at or after from; false
// when there is none. The address ends inside the run; its host may be read
// past the run's end, so that an address whose host goes on is refused.
bool FindBareAddress(const BareAddressRun& run, size_t from, size_t& linkBegin, size_t& linkEnd);
} // namespace MarkdownHtml
