/*
 * Checks that a target reaches xdg-open as one unchanged argument. The first test swaps process
 * start for a runner that records argument lists. The second puts a real script named xdg-open
 * first on PATH and reads back what it received. The runner outlives a single test, so it has to
 * be cleared before a real launch can happen.
 */
#include "platform/DesktopLauncher.h"
#include "support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <wx/ffile.h>
#include <wx/utils.h>

using TestSupport::TempDir;

namespace
{
// PATH pointing at a folder first for the test's duration.
class ScopedPath
{
public:
    explicit ScopedPath(const wxString& folder)
    {
        wxGetEnv("PATH", &m_saved);
        // The old PATH stays behind the folder, so the script can still find mv while xdg-open
        // resolves to the test's own copy.
        wxSetEnv("PATH", folder + ":" + m_saved);
    }
    ~ScopedPath() { wxSetEnv("PATH", m_saved); }

private:
    wxString m_saved;
};
} // namespace

TEST(DesktopLauncher, TheTargetIsOneArgumentOfTheLauncher)
{
    std::vector<std::vector<std::string>> runs;
    DesktopLauncher::SetRunnerForTesting(
        [&](const std::vector<std::string>& argv)
        {
            runs.push_back(argv);
            return true;
        });
    const wxString tricky = wxString::FromUTF8("/tmp/a b/it's \"x\"; rm -rf ~ $(id) `id` ü.cfg");
    EXPECT_TRUE(DesktopLauncher::Open(tricky));
    EXPECT_TRUE(DesktopLauncher::Open("https://example.com/?q=a%20b&c=d"));
    // Empty targets and targets that read as options are refused.
    EXPECT_FALSE(DesktopLauncher::Open(""));
    EXPECT_FALSE(DesktopLauncher::Open("--help"));
    // Cleared before the first ASSERT, because a failed ASSERT returns at once and would leave the
    // runner with a reference to the destroyed runs.
    DesktopLauncher::SetRunnerForTesting(nullptr);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& argv : runs)
    {
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_TRUE(wxString::FromUTF8(argv[0]).EndsWith("/xdg-open")) << argv[0];
    }
    EXPECT_EQ(wxString::FromUTF8(runs[0][1]), tricky);
    EXPECT_EQ(runs[1][1], "https://example.com/?q=a%20b&c=d");
}

TEST(DesktopLauncher, StartsTheLauncherFromPathWithoutAShell)
{
    TempDir dir;
    const wxString record = dir.File("args.txt");
    const wxString launcher = dir.File("xdg-open");
    {
        std::ofstream script(launcher.fn_str().data());
        // The script writes its argument count and first argument to a .tmp file and then renames
        // it, so the polling below can't read a half-written record.
        script << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } > '" << record.utf8_string()
               << ".tmp'\n"
               << "mv '" << record.utf8_string() << ".tmp' '" << record.utf8_string() << "'\n";
    }
    ASSERT_EQ(::chmod(launcher.fn_str(), 0755), 0);
    ScopedPath path(dir.Path());
    const wxString target = dir.Path() + "/insert $(touch pwned).cfg";
    ASSERT_TRUE(DesktopLauncher::Open(target));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!wxFileExists(record) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wxString text;
    ASSERT_TRUE(wxFFile(record).ReadAll(&text));
    EXPECT_EQ(text, "1\n" + target + "\n");
    // A shell would have run the $(touch pwned) in the name, leaving the file here or in the
    // working directory.
    EXPECT_FALSE(wxFileExists(dir.File("pwned")));
    EXPECT_FALSE(wxFileExists("pwned"));
}
