// The requests a second start sends to the running instance over its
// hand-over socket: one line each way, nothing else accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class HandOverRequest
{
    Show,              // show the main window
    ExitWithoutAsking, // end the program at once
    SaveAllAndExit,    // save every note, then end
};

enum class HandOverReply
{
    Done,        // the request was accepted
    Busy,        // a modal dialog is open: try again later
    Unsupported, // a request this instance does not carry out
    Error,       // not a request of this protocol
};

namespace HandOverProtocol
{
// Longest line either side sends, the line break included.
constexpr size_t kMaxLine = 64;

std::string FormatRequest(HandOverRequest request);
// The request of one line (without its line break); nothing for anything else.
std::optional<HandOverRequest> ParseRequest(std::string_view line);
std::string FormatReply(HandOverReply reply);
std::optional<HandOverReply> ParseReply(std::string_view line);
} // namespace HandOverProtocol
