// Two Syncthing daemons on loopback that share one folder, each with its own
// home, driven through their REST API. Discovery, relays, NAT, usage and crash
// reports and upgrades are off; A reaches B at its static loopback address
// and B waits for A. Meant for a private network namespace (PrivateNetwork.h),
// where the fixed ports are free.
#pragma once

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <picojson.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SyncthingTest
{
// Sets up the identity and configuration of each daemon, runs it as a child process and lets a
// test follow its state by polling. Start collects both device ids before it writes a
// configuration, because each configuration names both devices, and only then forks. After that a
// side is addressed by its index, 0 for A and 1 for B, and each request goes through
// LoopbackRequest with that side's port and key. Inside a WaitFor poll a failed request counts as
// "not yet" and is tried again. The destructor ends whatever Start has launched, also after a
// partial start.
struct HttpReply
{
    int status = 0; // 0: no answer
    std::string body;
};

// One HTTP/1.0 request to 127.0.0.1 (so that the answer is neither chunked
// nor kept alive).
inline HttpReply LoopbackRequest(int port, const std::string& method, const std::string& target,
                                 const std::string& apiKey)
{
    // Stays at status 0 when connecting or sending fails, or when the answer has no complete
    // header.
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    // Limits a single send or receive, not the whole request. A daemon that accepts but stays
    // silent can therefore hold a poll beyond WaitFor's minute.
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        // The target goes in as it is, so callers must have percent-encoded its values. Parameters
        // travel in the query, and the body is empty for POST too.
        const std::string request = method + " " + target +
                                    " HTTP/1.0\r\nHost: 127.0.0.1\r\nX-API-Key: " + apiKey +
                                    "\r\nContent-Length: 0\r\n\r\n";
        size_t sent = 0;
        while (sent < request.size())
        {
            const ssize_t n = write(fd, request.data() + sent, request.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        if (sent == request.size())
        {
            std::string answer;
            char buffer[8192];
            ssize_t n;
            // The server's close marks the end of the body. A timeout ends the loop as well and
            // keeps what has come so far.
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                answer.append(buffer, static_cast<size_t>(n));
            const size_t end = answer.find("\r\n\r\n");
            if (answer.compare(0, 5, "HTTP/") == 0 && end != std::string::npos)
            {
                // In "HTTP/1.0 200 OK" the first space is at 8, so atoi starts at 9 and stops
                // after 200. Without a space, npos + 1 wraps to 0 and atoi gives 0 for the leading
                // letters.
                reply.status = std::atoi(answer.c_str() + answer.find(' ') + 1);
                reply.body = answer.substr(end + 4);
            }
        }
    }
    close(fd);
    return reply;
}

// Works byte by byte and encodes slashes too, as the result is a query value: "a b/c" becomes
// "a%20b%2Fc", and a UTF-8 character becomes one triplet per byte.
inline std::string PercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would be invalid for isalnum and would give a negative
    // index into hex.
    for (const unsigned char c : text)
    {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

class SyncthingPair
{
public:
    static constexpr const char* kFolderId = "quillmark";

    // home: an empty folder for both daemons' homes; folders: the two sides
    // of the shared folder.
    SyncthingPair(const std::string& home, const std::string& folderA, const std::string& folderB)
    {
        // Both daemons listen on the same address, so all four ports must differ. The id stays
        // empty until Start reads it.
        m_devices[0] = {home + "/syncthing-a", folderA, 18384, 22001, "quillmark-test-a", std::string(), -1};
        m_devices[1] = {home + "/syncthing-b", folderB, 18385, 22002, "quillmark-test-b", std::string(), -1};
    }
    ~SyncthingPair()
    {
        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal. Waiting reaps the child, so it no longer writes to its home when the
        // destructor returns.
        for (Device& device : m_devices)
            if (device.pid > 0)
            {
                kill(device.pid, SIGTERM);
                waitpid(device.pid, nullptr, 0);
            }
    }
    // A copy would signal and reap the same processes a second time.
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    // Generates both identities and configurations, starts both daemons and
    // waits until they are connected; an empty text on success, else why not.
    std::string Start()
    {
        for (Device& device : m_devices)
        {
            std::string out;
            if (TestSupport::RunCommand({"syncthing", "generate", "--home=" + device.home,
                                         "--no-default-folder", "--skip-port-probing"},
                                        &out) != 0)
                return "syncthing generate failed: " + out;
            if (TestSupport::RunCommand({"syncthing", "serve", "--home=" + device.home, "--device-id"},
                                        &out) != 0)
                return "no device id: " + out;
            device.id = out.substr(0, out.find_first_of("\r\n"));
        }
        for (Device& device : m_devices)
        {
            // Replaces the generated configuration but leaves the identity beside it. It must be
            // in place before the daemon starts and reads it.
            if (!TestSupport::WriteBinary(wxString::FromUTF8(device.home + "/config.xml"), Config(device)))
                return "the configuration cannot be written";
            device.pid = Spawn(device);
            // Only a failed fork shows here. If the program cannot be executed, the child exits
            // with 127 and the wait for the connection runs out.
            if (device.pid <= 0)
                return "syncthing does not start";
        }
        const bool connected = WaitFor(
            [this]
            {
                picojson::value connections;
                if (!GetJson(0, "/rest/system/connections", connections))
                    return false;
                const picojson::value& peer = connections.get("connections").get(m_devices[1].id);
                return peer.get("connected").is<bool>() && peer.get("connected").get<bool>();
            });
        return connected ? std::string() : "the two daemons do not connect: " + Log(0) + Log(1);
    }

    // The side indexes m_devices without a check, so it must be 0 or 1.
    HttpReply Get(int side, const std::string& target) const
    {
        const Device& device = m_devices[side];
        return LoopbackRequest(device.guiPort, "GET", target, device.apiKey);
    }
    HttpReply Post(int side, const std::string& target) const
    {
        const Device& device = m_devices[side];
        return LoopbackRequest(device.guiPort, "POST", target, device.apiKey);
    }
    // The value counts only when this returns true; parse returns an error text, which is empty on
    // success.
    bool GetJson(int side, const std::string& target, picojson::value& value) const
    {
        const HttpReply reply = Get(side, target);
        return reply.status == 200 && picojson::parse(value, reply.body).empty();
    }

    // Side `from` scans the file (a path relative to the shared folder) at
    // once; true when side `to` holds that version of it, within a minute.
    bool WaitUntilArrived(int from, int to, const std::string& relative, std::string& why) const
    {
        const std::string query = std::string("?folder=") + kFolderId + "&file=" + PercentEncode(relative);
        // Scanned before its version is read, or the sender could still report the version from
        // before the latest write.
        if (Post(from, std::string("/rest/db/scan?folder=") + kFolderId + "&sub=" + PercentEncode(relative))
                .status != 200)
        {
            why = "the scan request failed";
            return false;
        }
        picojson::value sent;
        if (!GetJson(from, "/rest/db/file" + query, sent) ||
            !sent.get("local").get("version").is<picojson::array>())
        {
            why = "the sender does not know " + relative;
            return false;
        }
        // Compared as text, so only exactly this version counts. If the file changes again on
        // either side, the wait can run out although a newer version has arrived.
        const std::string version = sent.get("local").get("version").serialize();
        std::string last;
        const bool arrived = WaitFor(
            [&]
            {
                picojson::value received;
                if (!GetJson(to, "/rest/db/file" + query, received))
                    return false;
                last = received.get("local").serialize();
                // "local" is the receiver's own copy, whereas the global entry can name the new
                // version while its data is still on the way. A deletion has a version too, hence
                // the second test.
                return received.get("local").get("version").serialize() == version &&
                       !received.get("local").get("deleted").evaluate_as_boolean();
            });
        if (!arrived)
            why = relative + " " + version + " did not arrive; the receiver has " + last;
        return arrived;
    }

    // Disconnects the pair (both keep their folders) and connects it again,
    // with what changed on each side meanwhile scanned first.
    bool Pause() const { return SetPaused(true); }
    bool Resume() const
    {
        const std::string scan = std::string("/rest/db/scan?folder=") + kFolderId;
        // Both scans come before the resume, so each side offers its offline changes at once and
        // concurrent ones meet as a conflict. If a scan fails, the pair stays paused.
        if (Post(0, scan).status != 200 || Post(1, scan).status != 200 || !SetPaused(false))
            return false;
        return WaitFor(
            [this]
            {
                picojson::value connections;
                if (!GetJson(0, "/rest/system/connections", connections))
                    return false;
                const picojson::value& peer = connections.get("connections").get(m_devices[1].id);
                return peer.get("connected").is<bool>() && peer.get("connected").get<bool>();
            });
    }

    // The end of a daemon's log, for failure messages.
    std::string Log(int side) const
    {
        const std::string log =
            TestSupport::ReadBinary(wxString::FromUTF8(m_devices[side].home + "/syncthing.log"));
        return "\n--- syncthing " + std::string(side == 0 ? "A" : "B") + " ---\n" +
               (log.size() > 4000 ? log.substr(log.size() - 4000) : log);
    }

    // Polls until done() or a minute has passed.
    template <typename Done> static bool WaitFor(Done done)
    {
        // done() runs at least once, and the deadline is checked only after a failed try, so a
        // slow try may end late and still succeed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return true;
    }

private:
    // The constructor fills this by position, so a change in the order of the fields must be made
    // there too.
    struct Device
    {
        std::string home;
        std::string folder;
        int guiPort = 0;
        int listenPort = 0;
        std::string apiKey;
        std::string id;
        pid_t pid = -1;
    };

    // Must be given an element of m_devices, not a copy: the roles are told apart by address, and
    // a copy would leave A with no address to dial.
    std::string Config(const Device& self) const
    {
        std::string xml = "<configuration version=\"36\">\n";
        xml += "  <folder id=\"" + std::string(kFolderId) + "\" label=\"Notes\" path=\"" +
               TestSupport::EscapedMarkup(self.folder) +
               "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" "
               "fsWatcherDelayS=\"1\">\n";
        for (const Device& device : m_devices)
            xml += "    <device id=\"" + device.id + "\"></device>\n";
        // Keeps the losing side of a concurrent change as a conflict copy.
        xml += "    <maxConflicts>10</maxConflicts>\n  </folder>\n";
        // A dials B at its static address and B waits for A: two devices dialling each other at
        // once may take long to settle on one connection.
        for (const Device& device : m_devices)
        {
            const bool dialled = &device == &m_devices[1] && &self == &m_devices[0];
            const std::string address =
                dialled ? "tcp://127.0.0.1:" + std::to_string(device.listenPort) : std::string("dynamic");
            xml += "  <device id=\"" + device.id + "\" name=\"" + (&device == &m_devices[0] ? "a" : "b") +
                   "\"><address>" + address + "</address></device>\n";
        }
        // The key is written without escaping, so it must hold no markup characters.
        xml += "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" + std::to_string(self.guiPort) +
               "</address><apikey>" + self.apiKey + "</apikey></gui>\n";
        xml += "  <options>\n"
               "    <listenAddress>tcp://127.0.0.1:" +
               std::to_string(self.listenPort) +
               "</listenAddress>\n"
               "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
               "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
               "    <relaysEnabled>false</relaysEnabled>\n"
               "    <natEnabled>false</natEnabled>\n"
               "    <urAccepted>-1</urAccepted>\n"
               "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
               "    <crashReportingEnabled>false</crashReportingEnabled>\n"
               "    <startBrowser>false</startBrowser>\n"
               "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
               "  </options>\n"
               "</configuration>\n";
        return xml;
    }

    static pid_t Spawn(const Device& device)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            // Survives the exec. Linux sends the signal when the thread that forked ends, so Start
            // belongs on a thread that outlives the pair.
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a crashed test
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            setenv("STNODEFAULTFOLDER", "1", 1);
            setenv("STNOUPGRADE", "1", 1);
            // Named variables, because the pointers passed to execlp must stay valid until the
            // call.
            const std::string home = "--home=" + device.home;
            const std::string log = "--logfile=" + device.home + "/syncthing.log";
            execlp("syncthing", "syncthing", "serve", home.c_str(), log.c_str(), "--no-browser",
                   "--no-restart", "--no-upgrade", static_cast<char*>(nullptr));
            // Reached only when execlp fails. Unlike exit, it runs none of the exit handlers
            // copied from the test process and flushes none of its buffers.
            _exit(127);
        }
        return pid;
    }

    // Each side is told to pause or resume the other, so the ids are crossed. If A's request
    // fails, B is not asked.
    bool SetPaused(bool paused) const
    {
        const std::string action = paused ? "/rest/system/pause?device=" : "/rest/system/resume?device=";
        return Post(0, action + m_devices[1].id).status == 200 &&
               Post(1, action + m_devices[0].id).status == 200;
    }

    // A is 0 and B is 1; Config, Log and the connection checks depend on this order.
    Device m_devices[2];
};
} // namespace SyncthingTest
