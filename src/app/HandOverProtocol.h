// The requests a second start sends to the running instance over its
// hand-over socket: one line each way, nothing else accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class HandOverRequest
{
    Show,              // show the main window (with the desktop's activation token, when given)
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

// A request with what it carries: "SHOW" may name the activation token
// ($XDG_ACTIVATION_TOKEN or $DESKTOP_STARTUP_ID) the second start was given.
struct HandOverMessage
{
    HandOverRequest request = HandOverRequest::Show;
    std::string activationToken;

    bool operator==(const HandOverMessage&) const = default;
};

namespace HandOverProtocol
{
// Longest line either side sends, the line break included. Instances before
// activation tokens accept 64 and drop longer lines.
constexpr size_t kMaxLine = 256;
// Longest token carried; a longer one is left out.
constexpr size_t kMaxTokenLength = 200;

std::string FormatRequest(HandOverRequest request);
// "SHOW" with the token, when it is one that may be carried (printable ASCII
// without spaces, at most kMaxTokenLength), otherwise plain "SHOW".
std::string FormatShowRequest(std::string_view activationToken);
// The request of one line (without its line break); nothing for anything else.
std::optional<HandOverRequest> ParseRequest(std::string_view line);
std::optional<HandOverMessage> ParseMessage(std::string_view line);
bool IsCarriableToken(std::string_view token);
std::string FormatReply(HandOverReply reply);
std::optional<HandOverReply> ParseReply(std::string_view line);
} // namespace HandOverProtocol
