/*
 * Checks the decisions made at program start: portable mode, restart arguments, usage statistics,
 * and where data and the shipped insert menu are found. The tests call free functions with
 * explicit paths and times, and files they write go into temporary folders. Two of them touch
 * process state: one changes XDG_DATA_HOME and puts it back, the other makes a mount in a forked
 * child so that the test process does not see it.
 */
#include "app/AppStartup.h"
#include "app/PortableStart.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

TEST(AppStartup, PortableModeFromTheProgramName)
{
    EXPECT_TRUE(IsPortableProgramName("quillmark-portable"));
    EXPECT_TRUE(IsPortableProgramName("Quillmark-Portable.bin"));
    // The match is not free of case: "-Portable" counts but "-PORTABLE" does not.
    EXPECT_FALSE(IsPortableProgramName("Quillmark-PORTABLE"));
    EXPECT_FALSE(IsPortableProgramName("quillmark"));
}

TEST(AppStartup, RestartArguments)
{
    wxArrayString args = BuildRestartArgs("/opt/q m/quillmark", true);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "/opt/q m/quillmark");
    EXPECT_EQ(args[1], "--restart");
    EXPECT_EQ(args[2], "--portable");
    // Without portable mode the program and "--restart" remain.
    EXPECT_EQ(BuildRestartArgs("q", false).size(), 2u);
}

TEST(AppStartup, StatisticsCountRunsAndDays)
{
    TestSupport::TempDir dir;
    // The configuration is a file in the temporary folder, so the counts start from nothing.
    wxFileConfig config("Quillmark", "", dir.File("c.cfg"), "", wxCONFIG_USE_LOCAL_FILE);
    const std::time_t start = 1'800'000'000;
    UsageStatistics first = UpdateStatistics(config, start);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(first.days, 1);
    EXPECT_EQ(config.ReadLongLong("/Stat/FirstRun", 0), start);
    EXPECT_TRUE(first.query.StartsWith("utm_nooverride=1&ver=4.83&days=1&runs=1&os=l"));
    EXPECT_TRUE(first.query.EndsWith("&ar=x64"));

    // Days are full 24-hour spans since the first run, counted from 1: 1439 minutes is one short
    // and still gives 1, while 1440 gives 2. This call is also the second run, which makes the
    // next one the third.
    EXPECT_EQ(UpdateStatistics(config, start + 1439 * 60).days, 1);
    const UsageStatistics third = UpdateStatistics(config, start + 1440 * 60);
    EXPECT_EQ(third.days, 2);
    EXPECT_EQ(third.runs, 3);
    EXPECT_EQ(config.ReadLong("/Stat/Days", 0), 2);
    EXPECT_TRUE(BuildUsageQuery("4.83 beta", 1, 1).Contains("ver=4.83_beta"));
}

TEST(AppStartup, PortablePathsAndDataFolder)
{
    EXPECT_EQ(ToPortablePath("/opt/qm/notes2.db", "/opt/qm/", true), "notes2.db");
    EXPECT_EQ(ToPortablePath("/opt/qm/sub/a.db", "/opt/qm/", true), "sub/a.db");
    EXPECT_EQ(ToPortablePath("/home/a.db", "/opt/qm/", true), "/home/a.db");
    // Folder names are compared with case, so "/opt/QM/" is a different folder and the path stays
    // absolute.
    EXPECT_EQ(ToPortablePath("/opt/QM/a.db", "/opt/qm/", true), "/opt/QM/a.db");
    EXPECT_EQ(ToPortablePath("/opt/qm/notes2.db", "/opt/qm/", false), "/opt/qm/notes2.db");

    EXPECT_EQ(ChooseDataFolder("/opt/qm/", true), "/opt/qm/");
    wxString saved;
    // The environment belongs to the whole process, so later tests would see the change; an unset
    // variable has to be unset again rather than made empty.
    const bool had = wxGetEnv("XDG_DATA_HOME", &saved);
    wxSetEnv("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(ChooseDataFolder("/opt/qm/", false), "/tmp/xdg/Quillmark/");
    // The XDG base directory specification has relative paths ignored, so the default under the
    // home folder is expected.
    wxSetEnv("XDG_DATA_HOME", "relative");
    EXPECT_TRUE(ChooseDataFolder("/opt/qm/", false).EndsWith("/.local/share/Quillmark/"));
    if (had)
        wxSetEnv("XDG_DATA_HOME", saved);
    else
        wxUnsetEnv("XDG_DATA_HOME");
}

TEST(AppStartup, TheShippedInsertMenuIsBesideTheProgramOrUnderShare)
{
    TestSupport::TempDir dir;
    const wxString bin = dir.File("bin");
    ASSERT_TRUE(wxFileName::Mkdir(bin, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    EXPECT_EQ(FindShippedInsertConfig(bin), "");
    const wxString share = dir.File("share/quillmark");
    ASSERT_TRUE(wxFileName::Mkdir(share, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // The share copy is written first, while nothing lies beside the program, to show the
    // fallback; the second file then has to win over it.
    ASSERT_TRUE(TestSupport::WriteBinary(share + "/insert.cfg", "Name=A\na"));
    EXPECT_EQ(FindShippedInsertConfig(bin), bin + "/../share/quillmark/insert.cfg");
    ASSERT_TRUE(TestSupport::WriteBinary(bin + "/insert.cfg", "Name=B\nb"));
    // The trailing slash must not lead to a double one in the result.
    EXPECT_EQ(FindShippedInsertConfig(bin + "/"), bin + "/insert.cfg") << "beside the program comes first";
}

// Portable mode needs a folder of its own: never a system install, never a folder that cannot be
// written (a read-only mount refuses even the superuser).
TEST(AppStartup, PortableModeIsRefusedOnASystemInstallOrAnUnwritableFolder)
{
    for (const char* system : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        EXPECT_NE(PortableFolderRefusal(system).find("system install"), std::string::npos) << system;
    TestSupport::TempDir dir;
    const std::string folder = std::string(dir.Path().utf8_str()) + "/";
    EXPECT_EQ(PortableFolderRefusal(folder), "");

    // The mount work is done in a child because unshare changes the process that calls it. The
    // namespace and its mounts vanish when the child exits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The mounts are made private first, so that what follows does not spread to the parent's
        // namespace. The folder is then bound onto itself and remounted read-only, since a plain
        // bind ignores the read-only flag. This needs the right to mount; without it the child
        // exits with 2.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(2);
        ::_exit(PortableFolderRefusal(folder).find("cannot be written") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no read-only mount could be made";

    const char* args[] = {"/opt/q/quillmark", "--portable"};
    EXPECT_TRUE(IsPortableStart(2, const_cast<char**>(args), "/opt/q/quillmark"));
    // The same array with a count of 1 hides "--portable", so the plain name is not enough; in the
    // last case the program name decides alone.
    EXPECT_FALSE(IsPortableStart(1, const_cast<char**>(args), "/opt/q/quillmark"));
    EXPECT_TRUE(IsPortableStart(1, const_cast<char**>(args), "/opt/q/quillmark-portable"));
}
