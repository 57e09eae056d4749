/*
 * Asks the kernel who opened the other end of a socket and compares that user with our own
 * effective user.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace PeerCredentials
{
bool GetPeerUid(int fd, uid_t& uid)
{
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    // Written only on success.
    uid = credentials.uid;
    return true;
}

bool IsSameUser(uid_t peerUid)
{
    return peerUid == geteuid();
}
} // namespace PeerCredentials
