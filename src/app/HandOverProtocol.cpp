/*
 * Formats and parses the lines that pass between a starting program and a running instance. A
 * request is a versioned prefix, a word and, for Show only, an optional activation token; a reply
 * is a bare word. Both directions search the same tables through NameOf and ValueOf. ParseMessage
 * does the full check of a request, and ParseRequest builds on it for callers that don't need the
 * token.
 */
#include "app/HandOverProtocol.h"

namespace
{
constexpr std::string_view kPrefix = "QUILLMARK/1 ";

template <typename Value> struct Word
{
    Value value;
    std::string_view name;
};

constexpr Word<HandOverRequest> kRequests[] = {
    {HandOverRequest::Show, "SHOW"},
    {HandOverRequest::ExitWithoutAsking, "EXIT"},
    {HandOverRequest::SaveAllAndExit, "SAVE-ALL-AND-EXIT"},
};

constexpr Word<HandOverReply> kReplies[] = {
    {HandOverReply::Done, "OK"},
    {HandOverReply::Busy, "BUSY"},
    {HandOverReply::Unsupported, "UNSUPPORTED"},
    {HandOverReply::Error, "ERROR"},
};

// The array size is deduced from the table, so a new row needs no other change here.
template <typename Value, size_t N>
std::optional<std::string_view> NameOf(const Word<Value> (&words)[N], Value value)
{
    for (const Word<Value>& w : words)
    {
        if (w.value == value)
            return w.name;
    }
    return std::nullopt;
}

template <typename Value, size_t N>
std::optional<Value> ValueOf(const Word<Value> (&words)[N], std::string_view name)
{
    for (const Word<Value>& w : words)
    {
        if (w.name == name)
            return w.value;
    }
    return std::nullopt;
}
} // namespace

namespace HandOverProtocol
{
std::string FormatRequest(HandOverRequest request)
{
    const std::optional<std::string_view> name = NameOf(kRequests, request);
    return name ? std::string(kPrefix) + std::string(*name) : std::string();
}

bool IsCarriableToken(std::string_view token)
{
    if (token.empty() || token.size() > kMaxTokenLength)
        return false;
    for (const char c : token)
    {
        // Leaves the printable ASCII characters without the space, so a token can neither split
        // the line nor break it. Bytes above 127 fail whether char is signed or not: they are
        // negative or greater than '~'.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

std::string FormatShowRequest(std::string_view activationToken)
{
    std::string line = FormatRequest(HandOverRequest::Show);
    // A token that cannot be carried is dropped, and the request goes out without it.
    if (IsCarriableToken(activationToken))
        line += " " + std::string(activationToken);
    return line;
}

std::optional<HandOverMessage> ParseMessage(std::string_view line)
{
    if (line.size() >= kMaxLine || line.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    line.remove_prefix(kPrefix.size());
    std::string_view token;
    // "QUILLMARK/1 SHOW abc" is now "SHOW abc": the space at index 4 splits it into "SHOW" and
    // "abc".
    const size_t space = line.find(' ');
    if (space != std::string_view::npos)
    {
        token = line.substr(space + 1);
        line = line.substr(0, space);
        // An empty token is refused as well, so "SHOW" followed by just a space is invalid. A
        // second space would be part of the token and fails too.
        if (!IsCarriableToken(token))
            return std::nullopt;
    }
    const std::optional<HandOverRequest> request = ValueOf(kRequests, line);
    // A token after any other request makes the whole line invalid; it is not ignored.
    if (!request || (!token.empty() && *request != HandOverRequest::Show))
        return std::nullopt;
    // The token is copied into a string, so the message stays valid after the caller's line is
    // gone.
    return HandOverMessage{*request, std::string(token)};
}

std::optional<HandOverRequest> ParseRequest(std::string_view line)
{
    const std::optional<HandOverMessage> message = ParseMessage(line);
    if (!message)
        return std::nullopt;
    // A Show request with a token is accepted here, but its token is lost.
    return message->request;
}

std::string FormatReply(HandOverReply reply)
{
    // A value outside the table is sent as an error, so the other side still gets a word it can
    // parse.
    return std::string(NameOf(kReplies, reply).value_or("ERROR"));
}

std::optional<HandOverReply> ParseReply(std::string_view line)
{
    // The match is exact and case-sensitive, so the caller must remove any line ending first.
    return ValueOf(kReplies, line);
}
} // namespace HandOverProtocol
