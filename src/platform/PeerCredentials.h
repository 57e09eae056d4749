// Who is at the other end of a connected Unix socket.
#pragma once

#include <sys/types.h>

namespace PeerCredentials
{
// The effective user id of the peer process (SO_PEERCRED).
bool GetPeerUid(int fd, uid_t& uid);
// Whether a peer may talk to us: only our own user.
bool IsSameUser(uid_t peerUid);
} // namespace PeerCredentials
