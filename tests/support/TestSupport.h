// Shared test helpers: temporary folders (also under non-ASCII names), log
// capture, fixture paths.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/string.h>

namespace TestSupport
{
// A fresh folder removed with its content at the end of the test.
class TempDir
{
public:
    // nonAscii puts the folder under a name with accents, CJK and an emoji.
    explicit TempDir(bool nonAscii = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const wxString& Path() const { return m_path; }
    wxString File(const wxString& name) const { return m_path + "/" + name; }

private:
    wxString m_path;
};

// Collects log records for the scope of the object.
class LogCapture : public wxLog
{
public:
    LogCapture();
    ~LogCapture() override;
    const std::vector<wxString>& Messages() const { return m_messages; }
    std::vector<wxString> MessagesAt(wxLogLevel level) const;
    bool Contains(const wxString& fragment) const;
    void Clear()
    {
        m_messages.clear();
        m_levels.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous = nullptr;
    wxLogLevel m_previousLevel = wxLOG_Max;
    std::vector<wxString> m_messages;
    std::vector<wxLogLevel> m_levels;
};

wxString FixturePath(const wxString& name);
// Copies a fixture into a folder and returns the copy's path.
wxString CopyFixture(const wxString& name, const wxString& folder);
std::string ReadBinary(const wxString& path);
// text with &, <, > and " written as HTML/XML entities.
std::string EscapedMarkup(std::string_view text);
bool WriteBinary(const wxString& path, const std::string& bytes);
// Polls done() until it holds or timeoutMs have passed (by default a minute: what only a broken program
// reaches); its last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000);
// Another program's rewrite of a plain database in place, as "rsync --inplace"
// or a restore tool does: the file at path is truncated and gets the bytes of
// incoming (same inode), with the header's change counter and version-valid
// number of the file it overwrites, so SQLite's own check sees no change.
// Waits first until the file system's clock has moved past the file's last
// write time. False when a step fails.
bool RewriteDatabaseInPlace(const wxString& path, const wxString& incoming);
// Runs a shell-free command line and returns its exit status; output in out.
int RunCommand(const std::vector<std::string>& argv, std::string* out = nullptr);
// Starts argv[0] (a path) with this process's environment, the entries of env
// replacing or adding variables; returns the child's pid.
pid_t StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
// The window ids in the output of "xdotool search": its all-digit lines.
std::vector<std::string> WindowIdLines(const std::string& out);

// The C library's number formatting in German (decimal comma) for the scope of
// the object, as when the program runs with a German locale; the locale is
// compiled with localedef into a temporary folder when the system has none.
class ScopedDecimalCommaLocale
{
public:
    ScopedDecimalCommaLocale();
    ~ScopedDecimalCommaLocale();
    ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
    ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;
    // True when numbers are formatted with a decimal comma now.
    bool IsOk() const;

private:
    std::string m_saved;
    std::unique_ptr<TempDir> m_folder;
    std::optional<std::string> m_savedLocPath;
};

// An empty in-memory configuration installed as the global one (wxConfigBase::Get)
// for the scope of the object; the previous one comes back afterwards.
class ScopedMemoryConfig
{
public:
    ScopedMemoryConfig();
    ~ScopedMemoryConfig();
    ScopedMemoryConfig(const ScopedMemoryConfig&) = delete;
    ScopedMemoryConfig& operator=(const ScopedMemoryConfig&) = delete;
    wxConfigBase& operator*() const { return *m_config; }
    wxConfigBase* operator->() const { return m_config; }

private:
    wxConfigBase* m_config;
    wxConfigBase* m_previous;
};
} // namespace TestSupport
