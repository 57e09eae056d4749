// The end of the desktop session (SIGTERM or SIGHUP) reaching the real
// program while one of its dialogs or message boxes is open, on a desktop
// managed by openbox: the dialog is cancelled, the text typed before is
// saved and the program ends with status 0.
#include "common/ProgramVersion.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"
// Xlib's macros last.
#include "WindowManagerDisplay.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <wx/filename.h>

namespace
{
using Clock = std::chrono::steady_clock;
using TestSupport::TempDir;

const char kMainTitle[] = "^Quillmark: a place for your quick notes";

struct KeyStep
{
    // The window that gets the keys (a regular expression); null: the main window.
    const char* window;
    std::vector<std::string> keys;
};

struct DialogCase
{
    const char* name;
    std::vector<KeyStep> steps;
    // The window that must be open when the signal comes (a regular expression).
    const char* title;
    // The database starts with a note of a few megabytes, selected.
    bool longNote = false;
};

struct SessionEndCase
{
    DialogCase dialog;
    int signal;
};

void PrintTo(const SessionEndCase& c, std::ostream* out)
{
    *out << c.dialog.name << (c.signal == SIGTERM ? ", SIGTERM" : ", SIGHUP");
}

std::string CaseName(const ::testing::TestParamInfo<SessionEndCase>& info)
{
    return std::string(info.param.dialog.name) + (info.param.signal == SIGTERM ? "_SIGTERM" : "_SIGHUP");
}

class SessionEndTest : public ::testing::TestWithParam<SessionEndCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.IsOk()) << "no private X server managed by openbox";
        for (const char* sub : {"home", "data", "config", "runtime"})
            ASSERT_TRUE(wxFileName::Mkdir(m_root.Path() + "/" + sub, 0700));
        m_env["HOME"] = Folder("home");
        m_env["XDG_DATA_HOME"] = Folder("data");
        m_env["XDG_CONFIG_HOME"] = Folder("config");
        m_env["XDG_RUNTIME_DIR"] = Folder("runtime");
        m_env["DISPLAY"] = m_display.Name();
        m_env["NO_AT_BRIDGE"] = "1";
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            m_env[variable] = "C.UTF-8";
        // No global hot key, not the first run, this version's news seen.
        const wxString data = DataFolder();
        ASSERT_TRUE(wxFileName::Mkdir(data, 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(TestSupport::WriteBinary(
            data + "quillmark3.cfg",
            std::string("[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\nMinimizeOnRun=0\n"
                        "[Stat]\nRuns=1\n[updates]\nWhatsNewVersion=") +
                kQuillmarkVersion + "\n"));
    }

    void TearDown() override
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::string Folder(const char* sub) const { return (m_root.Path() + "/" + sub).utf8_string(); }
    wxString DataFolder() const { return wxString::FromUTF8(Folder("data")) + "/Quillmark/"; }

    std::string Run(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + std::string(m_display.Name())});
        std::string out;
        TestSupport::RunCommand(argv, &out);
        return out;
    }

    std::vector<std::string> Windows(const std::string& title)
    {
        return TestSupport::WindowIdLines(Run({"xdotool", "search", "--onlyvisible", "--name", title}));
    }

    // A visible window of that title, waited for as long as a working program
    // needs at most; empty when none came.
    std::string WaitForWindow(const std::string& title)
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        std::vector<std::string> ids = Windows(title);
        while (ids.empty() && Clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ids = Windows(title);
        }
        return ids.empty() ? std::string() : ids.front();
    }

    void Keys(const std::string& window, const std::vector<std::string>& keys)
    {
        std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window, "key", "--delay", "100"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Run(argv);
    }

    // The exit status, or -1 while it still runs after a minute.
    int WaitForExit()
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // The texts of all notes in the database file.
    std::vector<wxString> StoredTexts()
    {
        MyDataProvider store;
        std::vector<wxString> texts;
        if (store.OpenDatabase(DataFolder() + "notes2.db", wxEmptyString, false, true) != OpenConnectionOk)
            return texts;
        wxSQLite3ResultSet rows = store.GetConnection()->ExecuteQuery("SELECT note FROM notes3");
        while (rows.NextRow())
            texts.push_back(rows.GetAsString(0));
        return texts;
    }

    // A plain note of about 3 MB, the one shown at start.
    void AddLongNote()
    {
        wxString text;
        for (int i = 0; i < 70000; ++i)
            text += wxString::Format("Line %d of a long note that needs many pages\n", i);
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(DataFolder() + "notes2.db", wxEmptyString, true, true),
                  OpenConnectionOk);
        const int id = store.AddNote(0, -1, "Long", text, 1, {});
        ASSERT_GT(id, 0);
        std::string config = TestSupport::ReadBinary(DataFolder() + "quillmark3.cfg");
        const size_t options = config.find("[Options]\n");
        ASSERT_NE(options, std::string::npos);
        config.insert(options + 10, "LastSelectedNote=" + std::to_string(id) + "\n");
        ASSERT_TRUE(TestSupport::WriteBinary(DataFolder() + "quillmark3.cfg", config));
    }

    WindowManagerDisplay m_display;
    TempDir m_root;
    std::map<std::string, std::string> m_env;
    pid_t m_pid = -1;
};

TEST_P(SessionEndTest, OpenDialogIsCancelledTheTextSavedAndTheProgramEnds)
{
    const SessionEndCase& c = GetParam();
    if (c.dialog.longNote)
    {
        ASSERT_NO_FATAL_FAILURE(AddLongNote());
    }
    m_pid = TestSupport::StartProgram({QM_PROGRAM}, m_env);
    ASSERT_GT(m_pid, 0);
    const std::string main = WaitForWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << "the main window is not shown";

    // Unsaved text in the note: the program saves it only every few minutes.
    const std::string typed = "typed before the end of the session";
    Keys(main, {"ctrl+End"});
    Run({"xdotool", "windowfocus", "--sync", main, "type", "--delay", "20", " " + typed});

    for (const KeyStep& step : c.dialog.steps)
    {
        const std::string target = step.window ? WaitForWindow(step.window) : main;
        ASSERT_FALSE(target.empty()) << step.window << " did not open";
        Keys(target, step.keys);
    }
    const std::string dialog = WaitForWindow(c.dialog.title);
    ASSERT_FALSE(dialog.empty()) << c.dialog.name << " did not open";

    ASSERT_EQ(kill(m_pid, c.signal), 0);
    EXPECT_EQ(WaitForExit(), 0);
    bool found = false;
    for (const wxString& text : StoredTexts())
        found = found || text.Contains(typed);
    EXPECT_TRUE(found) << "the text typed before is not in the database";
}

const DialogCase kDialogs[] = {
    // Database: the first item is "Save database", the last one enabled "Set password".
    {"SetPassword", {{nullptr, {"alt+d", "Up", "Return"}}}, "^Quillmark$"},
    // Return in Set password presses "Back up now", which tells its result in a
    // message box: a message box inside a dialog.
    {"BackupMessageInSetPassword",
     {{nullptr, {"alt+d", "Up", "Return"}}, {"^Quillmark$", {"Return"}}},
     "^Message$"},
    {"Options", {{nullptr, {"F4"}}}, "^Options$"},
    {"NewNote", {{nullptr, {"ctrl+n"}}}, "^New note$"},
    {"RenameNote", {{nullptr, {"F2"}}}, "^Rename note$"},
    {"CaptureClipboard", {{nullptr, {"alt+t", "Return"}}}, "^Capture clipboard$"},
    {"About", {{nullptr, {"alt+F1"}}}, "^About Quillmark$"},
    // The length of the selected text, told in a message box.
    {"MessageBox", {{nullptr, {"ctrl+a", "ctrl+F8"}}}, "^Quillmark$"},
    // "Check and delete unused images...": no image in the file, a question.
    {"CheckImagesBox", {{nullptr, {"alt+d", "Up", "Up", "Return"}}}, "^Check images$"},
    {"FileChooser", {{nullptr, {"ctrl+o"}}}, "^Open file$"},
    // File, Print, Print preview: the progress dialog while the preview is prepared.
    {"PrintProgress", {{nullptr, {"alt+f", "Right", "Down", "Return"}}}, "^Print$", true},
};

std::vector<SessionEndCase> AllCases()
{
    std::vector<SessionEndCase> cases;
    for (const DialogCase& dialog : kDialogs)
        for (const int signal : {SIGTERM, SIGHUP})
            cases.push_back({dialog, signal});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, SessionEndTest, ::testing::ValuesIn(AllCases()), CaseName);
} // namespace
