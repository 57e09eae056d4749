/*
 * Gives tests temporary folders, captured log records, file and process helpers, and scoped
 * replacements of process-wide state. The scoped classes save the old log target, configuration or
 * locale in the constructor and put it back in the destructor, so nested objects must end in
 * reverse order. The file helpers work on whole files as byte strings, and CopyFixture and
 * RewriteDatabaseInPlace are built on them. The locale class uses TempDir and RunCommand to
 * compile a locale the system lacks.
 */
#include "support/TestSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/filefn.h>
#include <wx/filename.h>

extern char** environ;

namespace TestSupport
{
TempDir::TempDir(bool nonAscii)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    // An empty TMPDIR counts as unset.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        std::abort();
    m_path = wxString::FromUTF8(buf.data());
    if (nonAscii)
    {
        // The special name is a folder inside the one mkdtemp made, so the destructor has to climb
        // back up from m_path.
        m_path += wxString::FromUTF8("/Notizen Ærø 笔记 📝");
        wxFileName::Mkdir(m_path, 0700, wxPATH_MKDIR_FULL);
    }
}

TempDir::~TempDir()
{
    // Cuts the path after the component that mkdtemp made: in "/tmp/qm-test-Ab12Cd/Notizen..." cut
    // is 4 and slash is 19, which leaves "/tmp/qm-test-Ab12Cd". Without a subfolder there is no
    // later slash and the path stays whole.
    wxString top = m_path;
    const size_t cut = top.find("/qm-test-");
    if (cut != wxString::npos)
    {
        const size_t slash = top.find('/', cut + 1);
        if (slash != wxString::npos)
            top = top.substr(0, slash);
    }
    wxFileName::Rmdir(top, wxPATH_RMDIR_RECURSIVE);
}

LogCapture::LogCapture()
{
    m_previous = wxLog::SetActiveTarget(this);
    m_previousLevel = wxLog::GetLogLevel();
    // wxLog drops records above the current level, and verbose ones unless they are switched on,
    // before they reach DoLogRecord.
    wxLog::SetLogLevel(wxLOG_Max);
    wxLog::SetVerbose(true);
}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(m_previous);
    wxLog::SetLogLevel(m_previousLevel);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // The two vectors run in parallel: MessagesAt reads the level of a message at the same index.
    // Nothing is passed on to the previous target.
    m_messages.push_back(msg);
    m_levels.push_back(level);
}

std::vector<wxString> LogCapture::MessagesAt(wxLogLevel level) const
{
    std::vector<wxString> out;
    for (size_t i = 0; i < m_messages.size(); ++i)
        if (m_levels[i] == level)
            out.push_back(m_messages[i]);
    return out;
}

bool LogCapture::Contains(const wxString& fragment) const
{
    for (const wxString& m : m_messages)
        if (m.Contains(fragment))
            return true;
    return false;
}

wxString FixturePath(const wxString& name)
{
    return wxString::FromUTF8(QM_FIXTURES_DIR) + "/" + name;
}

wxString CopyFixture(const wxString& name, const wxString& folder)
{
    // GetFullName drops folders in the fixture's name, so "sub/a.db" lands directly in the target
    // folder as "a.db".
    const wxString target = folder + "/" + wxFileName(name).GetFullName();
    WriteBinary(target, ReadBinary(FixturePath(name)));
    return target;
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again.
std::string EscapedMarkup(std::string_view text)
{
    std::string out;
    for (const char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBinary(const wxString& path)
{
    std::ifstream in(path.fn_str().data(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteBinary(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str().data(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool RewriteDatabaseInPlace(const wxString& path, const wxString& incoming)
{
    const std::string current = ReadBinary(path);
    std::string bytes = ReadBinary(incoming);
    // An SQLite header takes 100 bytes. Checking this first keeps the offsets below in range and
    // also catches a file that could not be read.
    if (current.size() < 100 || bytes.size() < 100)
        return false;
    // The change counter is at bytes 24 to 27 of the header, the version-valid number at 92 to 95.
    bytes.replace(24, 4, current, 24, 4);
    bytes.replace(92, 4, current, 92, 4);
    struct stat before = {};
    if (::stat(path.fn_str(), &before) != 0)
        return false;
    // Time stamps come from a coarse clock: a write in the same tick as the
    // last one would keep the time.
    const wxString probe = path + ".clock";
    // The probe lies beside the database so that its time stamp comes from the same file system.
    // The number of rounds is limited so that a clock that stands still cannot hang the test.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        struct stat now = {};
        if (!WriteBinary(probe, "x") || ::stat(probe.fn_str(), &now) != 0)
            return false;
        if (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::unlink(probe.fn_str());
    return WriteBinary(path, bytes);
}

pid_t StartProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
    {
        // Compares the part before "=", so an inherited variable that env replaces is left out and
        // does not appear twice.
        const std::string entry = *e;
        if (env.find(entry.substr(0, entry.find('='))) == env.end())
            entries.push_back(entry);
    }
    for (const auto& [k, v] : env)
        entries.push_back(k + "=" + v);
    // The pointers are taken once the string vectors are complete, because a growing vector moves
    // its strings. Preparing this before fork leaves the child nothing to do but execve.
    std::vector<char*> envp, argv;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (std::string& a : argCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        execve(argv[0], argv.data(), envp.data());
        // 127 is the shell's status for a command that cannot be run. _exit skips the exit
        // handlers and stdio buffers inherited from the test. The caller has to wait for the
        // returned pid.
        _exit(127);
    }
    return pid;
}

// "12\nab\n34" gives "12" and "34": a last line without a newline counts, empty lines do not.
std::vector<std::string> WindowIdLines(const std::string& out)
{
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < out.size())
    {
        const size_t end = out.find('\n', start);
        const std::string line =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(line);
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return ids;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is asked before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int RunCommand(const std::vector<std::string>& argv, std::string* out)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string collected;
    char buf[4096];
    ssize_t n;
    // Read returns 0 once the write ends are closed, which is why the parent closed its own.
    // Reading to the end before waitpid matters too: a child that fills the pipe would otherwise
    // block for ever.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        collected.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out)
        *out = collected;
    // A child ended by a signal gives -1, a command that could not be started 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedMemoryConfig::ScopedMemoryConfig()
{
    wxStringInputStream empty("");
    m_config = new wxFileConfig(empty);
    m_previous = wxConfigBase::Set(m_config);
}

ScopedMemoryConfig::~ScopedMemoryConfig()
{
    // The old configuration goes back before the delete, so the global pointer does not refer to a
    // destroyed object.
    wxConfigBase::Set(m_previous);
    delete m_config;
}
// m_saved copies the name because later setlocale calls may overwrite the string returned.
ScopedDecimalCommaLocale::ScopedDecimalCommaLocale() : m_saved(std::setlocale(LC_NUMERIC, nullptr))
{
    const char kName[] = "de_DE.UTF-8";
    // Returning here leaves m_folder empty, which tells the destructor that LOCPATH was not
    // touched.
    if (std::setlocale(LC_NUMERIC, kName))
        return;
    m_folder = std::make_unique<TempDir>();
    const std::string folder = m_folder->Path().utf8_string();
    std::string output;
    RunCommand({"localedef", "-i", "de_DE", "-f", "UTF-8", folder + "/" + kName}, &output);
    if (const char* previous = std::getenv("LOCPATH"))
        m_savedLocPath = previous;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH must be set by now, as the C library looks there for the compiled locale. Whether it
    // worked is seen through IsOk.
    std::setlocale(LC_NUMERIC, kName);
}

ScopedDecimalCommaLocale::~ScopedDecimalCommaLocale()
{
    // The old locale returns first; the compiled one is deleted with m_folder after this body.
    std::setlocale(LC_NUMERIC, m_saved.c_str());
    if (!m_folder)
        return;
    if (m_savedLocPath)
        ::setenv("LOCPATH", m_savedLocPath->c_str(), 1);
    else
        ::unsetenv("LOCPATH");
}

bool ScopedDecimalCommaLocale::IsOk() const
{
    return std::string(std::localeconv()->decimal_point) == ",";
}
} // namespace TestSupport
