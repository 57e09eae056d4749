// Tests whose programs talk over the network run in a network namespace of
// their own, which has nothing but its loopback interface: nothing they start
// reaches another host, and their fixed ports meet nobody else's.
#pragma once

#include "support/TestSupport.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace PrivateNetwork
{
// The interfaces of this process's network namespace.
inline std::vector<std::string> Interfaces()
{
    std::vector<std::string> names;
    if (struct if_nameindex* list = if_nameindex())
    {
        for (const struct if_nameindex* entry = list; entry->if_index != 0; ++entry)
            names.emplace_back(entry->if_name);
        if_freenameindex(list);
    }
    return names;
}

// A new namespace starts with its loopback interface down.
inline bool BringUpLoopback()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok && !(request.ifr_flags & IFF_UP))
    {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return ok;
}

// In the test process: runs the test again in a child inside a new network
// namespace (as root directly, otherwise in a user namespace of its own) and
// returns true with the child's exit code and output. In that child: returns
// false, and the test goes on with its body.
inline bool RunInPrivateNetwork(const char* testName, int& rc, std::string& output)
{
    if (std::getenv("QM_PRIVATE_NETWORK"))
        return false;
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
    {
        rc = -1;
        output = "the test program's path is unknown";
        return true;
    }
    setenv("QM_PRIVATE_NETWORK", "1", 1);
    std::vector<std::string> argv = {"unshare", geteuid() == 0 ? "--net" : "-rn", "--", self,
                                     std::string("--gtest_filter=") + testName};
    rc = TestSupport::RunCommand(argv, &output);
    unsetenv("QM_PRIVATE_NETWORK");
    return true;
}
} // namespace PrivateNetwork

// The body of a test that runs in a private network namespace; the outer run
// reports the child's result. In the child, the loopback interface is up and
// is the only interface, or the test fails.
#define QM_RUN_IN_PRIVATE_NETWORK()                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();           \
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();                  \
        int childRc = 0;                                                                                     \
        std::string childOutput;                                                                             \
        if (PrivateNetwork::RunInPrivateNetwork(name.c_str(), childRc, childOutput))                         \
        {                                                                                                    \
            EXPECT_EQ(childRc, 0) << childOutput;                                                            \
            return;                                                                                          \
        }                                                                                                    \
        ASSERT_EQ(PrivateNetwork::Interfaces(), std::vector<std::string>{"lo"})                              \
            << "the network namespace is not private";                                                       \
        ASSERT_TRUE(PrivateNetwork::BringUpLoopback()) << "the loopback interface does not come up";         \
    } while (false)
