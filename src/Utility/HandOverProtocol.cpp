/*
 * Translates hand-over requests and replies between enum values and their words on the wire. Two
 * tables hold the pairs, and each is searched by value for formatting and by word for parsing, so
 * both directions agree. Requests carry a versioned prefix, replies are bare words.
 */
#include "Utility/HandOverProtocol.h"

namespace
{
constexpr std::string_view kPrefix = "QUILLMARK/1 ";

struct RequestName
{
    HandOverRequest request;
    std::string_view name;
};
constexpr RequestName kRequests[] = {
    {HandOverRequest::Show, "SHOW"},
    {HandOverRequest::ExitWithoutAsking, "EXIT"},
    {HandOverRequest::SaveAllAndExit, "SAVE-ALL-AND-EXIT"},
};

struct ReplyName
{
    HandOverReply reply;
    std::string_view name;
};
constexpr ReplyName kReplies[] = {
    {HandOverReply::Done, "OK"},
    {HandOverReply::Busy, "BUSY"},
    {HandOverReply::Unsupported, "UNSUPPORTED"},
    {HandOverReply::Error, "ERROR"},
};
} // namespace

namespace HandOverProtocol
{
// A value missing from the table gives an empty string, which ParseRequest would refuse.
std::string FormatRequest(HandOverRequest request)
{
    for (const RequestName& r : kRequests)
    {
        if (r.request == request)
            return std::string(kPrefix) + std::string(r.name);
    }
    return std::string();
}

std::optional<HandOverRequest> ParseRequest(std::string_view line)
{
    // substr shortens itself on a short line, so that line fails the comparison instead of
    // throwing.
    if (line.size() >= kMaxLine || line.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    line.remove_prefix(kPrefix.size());
    // The rest must match a word exactly: "QUILLMARK/1 EXIT" leaves "EXIT", while a trailing space
    // or line break makes it unknown.
    for (const RequestName& r : kRequests)
    {
        if (r.name == line)
            return r.request;
    }
    return std::nullopt;
}

std::string FormatReply(HandOverReply reply)
{
    for (const ReplyName& r : kReplies)
    {
        if (r.reply == reply)
            return std::string(r.name);
    }
    // Unlike a request, an unknown reply still becomes a valid word.
    return "ERROR";
}

std::optional<HandOverReply> ParseReply(std::string_view line)
{
    for (const ReplyName& r : kReplies)
    {
        if (r.name == line)
            return r.reply;
    }
    return std::nullopt;
}
} // namespace HandOverProtocol
