#include "markdown/MarkdownAutolinks.h"

namespace MarkdownHtml
{
namespace
{
bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool EndsAddress(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '<';
}

bool AllowedBefore(const BareAddressRun& run, size_t at)
{
    // The run's first character counts as a line start only when beginStartsLine says so;
    // otherwise the character before the run decides.
    if (at == 0 || (at == run.begin && run.beginStartsLine))
        return true;
    const char c = run.text[at - 1];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '*' || c == '_' || c == '~' || c == '(' ||
           c == '[';
}

// The host [begin, end) has a dot with something after it, and no underscore
// in its last two labels.
bool IsValidHost(std::string_view t, size_t begin, size_t end)
{
    // The last character is left out of the search, so a dot at the very end does not count: "a.b"
    // passes, "host." does not.
    if (end - begin < 2 || t.substr(begin, end - begin - 1).find('.') == std::string_view::npos)
        return false;
    // The last two labels: from after the second-to-last dot of the host.
    size_t from = end;
    // The loop stops just after the second dot from the right, or at begin. "a_b.example.com" is
    // checked as "example.com" and passes; "a.b_c.com" is checked as "b_c.com" and fails.
    for (int dots = 0; from > begin && dots < 2; --from)
        if (t[from - 1] == '.' && ++dots == 2)
            break;
    return t.substr(from, end - from).find('_') == std::string_view::npos;
}

// End of the address whose scheme begins at start and whose host begins at
// host, or 0 when it is none.
size_t AddressEnd(const BareAddressRun& run, size_t host, size_t& hostEnd)
{
    const std::string_view t = run.text;
    size_t q = host;
    while (q < t.size() && IsHostChar(t[q]))
        ++q;
    // Set before the host is judged, since the caller resumes its scan here after a refusal.
    hostEnd = q;
    if (!IsValidHost(t, host, q))
        return 0;
    size_t e = q < run.end ? q : run.end;
    size_t opens = 0, closes = 0;
    if (q < run.end)
        while (e < run.end && !EndsAddress(t[e]))
        {
            opens += t[e] == '(';
            closes += t[e] == ')';
            ++e;
        }
    while (e > host)
    {
        const char c = t[e - 1];
        if (c == '?' || c == '!' || c == '.' || c == ',' || c == ':' || c == '*' || c == '_' || c == '~')
            --e;
        else if (c == ')' && closes > opens)
        {
            --closes;
            --e;
        }
        else
            break;
    }
    return e > host ? e : 0;
}
} // namespace

bool FindBareAddress(const BareAddressRun& run, size_t from, size_t& linkBegin, size_t& linkEnd)
{
    const std::string_view t = run.text;
    size_t i = from < run.begin ? run.begin : from;
    while (i < run.end)
    {
        size_t start = std::string_view::npos, host = 0;
        if (run.www)
        {
            for (; i < run.end; ++i)
            {
                if (t[i] == ':' && i + 2 < run.end && t[i + 1] == '/' && t[i + 2] == '/')
                    break;
                if (t[i] == 'w' && i + 4 <= run.end && t.compare(i, 4, "www.") == 0 && AllowedBefore(run, i))
                {
                    start = i;
                    host = i;
                    break;
                }
            }
        }
        else
        {
            i = t.find(':', i);
            if (i == std::string_view::npos || i >= run.end)
                return false;
        }
        if (i >= run.end)
            return false;
        if (start == std::string_view::npos)
        {
            if (i + 2 >= run.end || t[i + 1] != '/' || t[i + 2] != '/')
            {
                ++i;
                continue;
            }
            if (i >= run.begin + 5 && t.compare(i - 5, 5, "https") == 0)
                start = i - 5;
            else if (i >= run.begin + 4 && t.compare(i - 4, 4, "http") == 0)
                start = i - 4;
            else if (i >= run.begin + 3 && t.compare(i - 3, 3, "ftp") == 0)
                start = i - 3;
            host = i + 3;
            if (start == std::string_view::npos || !AllowedBefore(run, start))
            {
                i = host;
                continue;
            }
        }
        size_t hostEnd = host;
        const size_t end = AddressEnd(run, host, hostEnd);
        if (end != 0)
        {
            linkBegin = start;
            linkEnd = end;
            return true;
        }
        // No address begins inside a host.
        i = hostEnd > i ? hostEnd : i + 1;
    }
    return false;
}
} // namespace MarkdownHtml
