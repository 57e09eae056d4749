// Handing a downloaded package over: the check right before the start, the
// argument arrays, and the clean-up of a package left behind.
#include "UpdateTestServer.h"
#include "common/FileIdentity.h"
#include "platform/PosixProcess.h"
#include "update/PortableUpdate.h"
#include "update/UpdateHandOver.h"
#include "update/UpdateJob.h"

#include <csignal>
#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

using namespace AppUpdate;

namespace
{
// Google Test builds a new fixture for each test, so each has its own folder and signing key. A
// test gets a job that would pass the checks, then changes what it wants to see refused.
class UpdateHandOverTest : public ::testing::Test
{
protected:
    // A finished download job as the worker leaves it.
    std::shared_ptr<Job> DownloadedJob(bool portable)
    {
        const std::wstring updates = dir.Path().ToStdWstring() + L"/Updates";
        // The result is ignored on purpose: with the full flag an existing folder is fine, and one
        // test prepares several jobs in the same folder.
        wxFileName::Mkdir(updates, 0700, wxPATH_MKDIR_FULL);
        auto job = std::make_shared<Job>();
        job->isDownload = true;
        job->portable = portable;
        job->architecture = "x64";
        job->updatesFolder = updates;
        // The public half of the key that signs the package below. Without this match the
        // signature check would refuse even an untouched package.
        job->server.publicKey = key.PublicKey();
        // Kept in the fixture so that a test can write an altered copy later. The recorded size
        // follows from it and goes to the field for the chosen kind of package.
        body = portable ? UpdateTest::ZipBytes(3000) : UpdateTest::ElfBytes(3000);
        (portable ? job->info.portableSize : job->info.installerSize) = body.size();
        job->packagePath = updates + (portable ? L"/qmu00AF.tmp.zip" : L"/qmu00AF.tmp.exe");
        const wxString path(job->packagePath);
        TestSupport::WriteBinary(path, body);
        // The signature lies beside the package under the same name plus ".sig" and covers all of
        // its bytes.
        TestSupport::WriteBinary(path + ".sig", key.Sign(body));
        // The result is set before done, so whoever sees done as true finds the job complete.
        job->succeeded = true;
        job->done.store(true);
        return job;
    }

    HandOverContext Context() const
    {
        HandOverContext c;
        // The space shows that paths stay one argument, and the trailing slash has to be gone from
        // what is handed over.
        c.programFolder = L"/opt/My Programs/Quillmark/";
        c.selfExecutable = L"/opt/My Programs/Quillmark/quillmark";
        c.processId = 321;
        c.window = 0x1c00007;
        return c;
    }

    TestSupport::TempDir dir;
    UpdateTest::SigningKey key;
    std::string body;
};
} // namespace

TEST_F(UpdateHandOverTest, InstallerStartsWithItsArgumentsAndKeepsThePackage)
{
    std::shared_ptr<Job> job = DownloadedJob(false);
    std::vector<std::string> argv;
    std::string folder;
    // The lambda stands in for the process start: it records what would be run and returns a
    // made-up process id, which must come back unchanged.
    const pid_t pid = HandOverPackage(*job, Context(),
                                      [&](const std::vector<std::string>& a, const std::string& f)
                                      {
                                          argv = a;
                                          folder = f;
                                          return pid_t(999);
                                      });
    EXPECT_EQ(999, pid);
    const std::string package = ToFsPath(wxString(job->packagePath));
    // The window handle is passed in decimal: 0x1c00007 is 29360135. The target folder is the last
    // argument and is not quoted despite its space, since each array element reaches the program
    // whole.
    EXPECT_EQ((std::vector<std::string>{package, "/S", "/UPDATEPID=321", "/UPDATEHWND=29360135",
                                        "/D=/opt/My Programs/Quillmark"}),
              argv);
    EXPECT_EQ("/opt/My Programs/Quillmark", folder);
    EXPECT_TRUE(job->launched);
    // Drops the only reference and so destroys the job. The package has to survive this because
    // the installer is still running from it.
    job.reset();
    EXPECT_TRUE(wxFileExists(package)) << "a launched package outlives its job";
}

TEST_F(UpdateHandOverTest, PortableHandOverStartsOurHelperMode)
{
    std::shared_ptr<Job> job = DownloadedJob(true);
    std::vector<std::string> argv;
    ASSERT_GT(HandOverPackage(*job, Context(),
                              [&](const std::vector<std::string>& a, const std::string&)
                              {
                                  argv = a;
                                  return pid_t(5);
                              }),
              0);
    // Guards the access to argv[0] below: a failed ASSERT ends the test here.
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ("/opt/My Programs/Quillmark/quillmark", argv[0]);
    std::vector<wxString> args;
    for (const std::string& a : argv)
        args.push_back(wxString::FromUTF8(a));
    PortableUpdateRequest request;
    // The arguments go back through the parser the helper mode uses, so the two sides are tested
    // against each other and no option names are repeated here.
    ASSERT_TRUE(ParsePortableUpdateArguments(args, request));
    EXPECT_EQ(job->packagePath, request.archive);
    EXPECT_EQ(L"/opt/My Programs/Quillmark", request.targetFolder);
    // The name is the last part of the running program's path, while the folder above comes from
    // the context without its trailing slash.
    EXPECT_EQ(L"quillmark", request.executableName);
    EXPECT_EQ(321, request.sourceProcessId);
    EXPECT_EQ(0x1c00007u, request.sourceWindow);
    EXPECT_EQ("x64", request.architecture);
    EXPECT_EQ(L"Could not apply the portable update. See the log for details:", request.failureText);
}

TEST_F(UpdateHandOverTest, PackageChangedSinceDownloadIsNotStarted)
{
    struct Case
    {
        const char* name;
        std::function<void(Job&)> change;
    };
    // Each row breaks one condition and leaves the others intact, so a refusal can be put down to
    // that check. Appending "2" to the Updates folder, for instance, leaves the package and its
    // signature untouched but outside the folder the job names.
    const Case cases[] = {
        {"byte changed",
         [&](Job& j)
         {
             std::string b = body;
             // Flipping one bit keeps the size at that of the original, so the size check passes
             // and the signature has to catch the change.
             b[100] ^= 1;
             TestSupport::WriteBinary(wxString(j.packagePath), b);
         }},
        {"signature gone", [](Job& j) { wxRemoveFile(wxString(j.packagePath) + ".sig"); }},
        {"size differs", [](Job& j) { j.info.installerSize += 1; }},
        {"outside the Updates folder", [](Job& j) { j.updatesFolder += L"2"; }},
        {"failed download", [](Job& j) { j.succeeded = false; }},
    };
    for (const Case& c : cases)
    {
        // Writes the package and signature anew, undoing the damage of the previous row. That
        // row's job was destroyed at the end of its round, before these files appear.
        std::shared_ptr<Job> job = DownloadedJob(false);
        c.change(*job);
        bool spawned = false;
        // The caller gets -1 both for a refused package and for a failed start. The flag set in
        // the lambda tells them apart: after a refusal nothing may have been started.
        EXPECT_EQ(-1, HandOverPackage(*job, Context(),
                                      [&](const auto&, const auto&)
                                      {
                                          spawned = true;
                                          return pid_t(1);
                                      }))
            << c.name;
        EXPECT_FALSE(spawned) << c.name;
        EXPECT_FALSE(job->launched) << c.name;
    }
    std::shared_ptr<Job> job = DownloadedJob(false);
    // Here the package passes the checks and only the start itself fails.
    EXPECT_EQ(-1, HandOverPackage(*job, Context(), [](const auto&, const auto&) { return pid_t(-1); }));
    EXPECT_FALSE(job->launched) << "a failed start leaves the package to its job";
}

TEST_F(UpdateHandOverTest, TargetFolderTrimming)
{
    EXPECT_EQ(L"/opt/q", TrimTargetFolder(L"/opt/q/"));
    EXPECT_EQ(L"/opt/q", TrimTargetFolder(L"/opt/q//"));
    // The root folder keeps its slash, since trimming it would leave an empty path.
    EXPECT_EQ(L"/", TrimTargetFolder(L"/"));
    EXPECT_EQ("/D=/", BuildInstallerArguments(L"/x", 1, 0, L"/").back());
}

TEST_F(UpdateHandOverTest, CleanupRemovesOnlyOurPackage)
{
    // Uses only the file in the temporary folder, with no global configuration, so the user's real
    // settings are neither read nor changed.
    wxFileConfig config(wxEmptyString, wxEmptyString, dir.File("q.cfg"), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    const wxString updates = dir.Path() + "/Updates";
    wxFileName::Mkdir(updates, 0700);
    struct Case
    {
        wxString path;
        bool create;
        bool removed;
    };
    // A path must lie directly in the Updates folder and have a name of the expected form, in the
    // right letter case. The last row would resolve to such a path, yet is refused because of the
    // "sub/.." in it.
    const Case cases[] = {
        {updates + "/qmu12AB.tmp.zip", true, true},
        {updates + "/qmu12AB.tmp.exe", false, true}, // already gone: only the key goes
        {dir.Path() + "/qmu12AB.tmp.zip", true, false},
        {updates + "/notes2.db", true, false},
        {updates + "/QMU12AB.tmp.zip", true, false},
        {updates + "/sub/../qmu12AB.tmp.zip", false, false},
    };
    for (const Case& c : cases)
    {
        if (c.create)
        {
            TestSupport::WriteBinary(c.path, "package");
            TestSupport::WriteBinary(c.path + ".sig", "sig");
        }
        config.Write(kPendingPackageKey, c.path);
        CleanupPendingUpdatePackage(config, updates.ToStdWstring());
        // The entry and the files share one fate: for a refused path the key stays along with the
        // package and its signature.
        EXPECT_EQ(c.removed, !config.HasEntry(kPendingPackageKey)) << c.path;
        if (c.create)
        {
            EXPECT_EQ(c.removed, !wxFileExists(c.path)) << c.path;
            EXPECT_EQ(c.removed, !wxFileExists(c.path + ".sig")) << c.path;
        }
        // Refused rows leave their key behind, so it is cleared for the next one.
        config.DeleteEntry(kPendingPackageKey);
    }
}

// A restart or an update helper inherits no descriptor of this process beyond the standard three.
TEST(UpdateProcessTest, SpawnedProgramGetsOnlyTheStandardDescriptors)
{
    TestSupport::TempDir dir;
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0); // without close-on-exec, as a library may leave one
    const std::string out = std::string(dir.Path().utf8_str()) + "/fds";
    // $$ is the shell's own process id, so the listing shows the shell's descriptors and not those
    // of ls. The list goes to a temporary name and is renamed afterwards, so the final name never
    // holds half a list.
    const std::string script = "cd /proc/$$/fd && ls > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'";
    const pid_t pid = PosixProcess::Spawn({"/bin/sh", "-c", script}, "");
    ASSERT_GT(pid, 0);
    PosixProcess::ProcessHandle handle;
    ASSERT_TRUE(handle.Open(pid));
    // The listing may only be read once the shell has ended.
    EXPECT_TRUE(handle.WaitForExit(60000));
    ::close(inherited[0]);
    ::close(inherited[1]);
    std::string listed = TestSupport::ReadBinary(wxString::FromUTF8(out));
    // The shell's own redirection of ls's output is the one descriptor above 2 it may hold.
    std::vector<int> fds;
    for (size_t at = 0; at < listed.size();)
    {
        const size_t end = listed.find('\n', at);
        // If the last line has no line feed, end is npos. The oversized length is then clamped by
        // substr, and the next line ends the loop.
        fds.push_back(std::stoi(listed.substr(at, end - at)));
        at = end == std::string::npos ? listed.size() : end + 1;
    }
    // An inherited descriptor keeps its number across the start of a program, so a leaked pipe end
    // would be listed under the number it has here.
    for (int fd : fds)
        EXPECT_TRUE(fd <= 2 || (fd != inherited[0] && fd != inherited[1])) << "descriptor " << fd << " inherited";
    // An empty listing would pass the loop above without checking anything.
    EXPECT_GE(fds.size(), 3u);
}

TEST(UpdateProcessTest, SpawnWithArgumentArrayAndWatchTheExactProcess)
{
    TestSupport::TempDir dir;
    // A shell would split this at the space and semicolon and run the part in parentheses. Passed
    // as an array element, it is just an odd file name.
    const std::string marker = std::string(dir.Path().utf8_str()) + "/it ran; $(touch bad)";
    const pid_t pid = PosixProcess::Spawn({"/usr/bin/touch", marker}, std::string(dir.Path().utf8_str()));
    ASSERT_GT(pid, 0);
    PosixProcess::ProcessHandle handle;
    ASSERT_TRUE(handle.Open(pid));
    EXPECT_TRUE(handle.WaitForExit(10000));
    EXPECT_TRUE(PosixProcess::ChildHasEnded(pid));
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(marker)))
        << "the argument reaches the program as one, unparsed";
    // The program was started in the temporary folder, so a "bad" created by a shell would have
    // landed there.
    EXPECT_FALSE(wxFileExists(dir.File("bad")));
    // A program that can't be started is reported to the caller as -1, not as a child that ends at
    // once.
    EXPECT_EQ(-1, PosixProcess::Spawn({"/nonexistent/program"}, ""));

    const pid_t sleeper = PosixProcess::Spawn({"/bin/sleep", "5"}, "");
    ASSERT_GT(sleeper, 0);
    PosixProcess::ProcessHandle running;
    ASSERT_TRUE(running.Open(sleeper));
    // A wait that runs out returns false and leaves the process running. Five seconds of sleep
    // leave ample room for the short waits here.
    EXPECT_FALSE(running.WaitForExit(50));
    EXPECT_FALSE(PosixProcess::ChildHasEnded(sleeper));
    SystemPortableUpdateHost host(nullptr, nullptr);
    // A second observer for the same process: the host and the handle must both see its end,
    // without one taking it away from the other.
    EXPECT_TRUE(host.AttachToSource(sleeper));
    EXPECT_FALSE(host.RequestShutdown(PortableUpdateRequest())) << "no way to ask yet: refuse";
    EXPECT_FALSE(host.WaitForSourceExit(20));
    ::kill(sleeper, SIGTERM);
    // The signal ends the process early, so ten seconds is only an upper bound.
    EXPECT_TRUE(host.WaitForSourceExit(10000));
    EXPECT_TRUE(running.WaitForExit(10000));
    EXPECT_TRUE(PosixProcess::ChildHasEnded(sleeper));
}
