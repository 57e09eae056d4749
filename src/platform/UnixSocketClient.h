// One request over a Unix stream socket: connect, send a line, read a line.
#pragma once

#include <string>

namespace UnixSocketClient
{
// False on any failure: no server, a server of another user, no reply line
// within timeoutMs, or a reply longer than maxLine.
bool Request(const std::string& socketPath, const std::string& line, std::string& reply, int timeoutMs,
             size_t maxLine);
// Fills a sockaddr_un path; false when the path does not fit.
bool FitsSocketPath(const std::string& socketPath);
} // namespace UnixSocketClient
