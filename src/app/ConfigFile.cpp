/*
 * Opens the settings file with a guard copy beside it and writes it by replacement.
 * CreateGuardedConfig parses the file under a log that notes problems, then either refreshes the
 * guard copy or restores from it and opens the file again. The returned object belongs to the
 * caller; it tracks its own changes and writes them on Flush or on destruction. The two flush
 * functions add error reporting and the renewal of the guard copy.
 */
#include "app/ConfigFile.h"

#include "common/begutils.h"

#include <memory>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
// Swallows log records while it is active and remembers whether any of them
// was an error or a warning (the file parser reports bad lines that way).
class ParseErrorLog : public wxLog
{
public:
    ParseErrorLog() { m_previous = wxLog::SetActiveTarget(this); }
    ~ParseErrorLog() override { wxLog::SetActiveTarget(m_previous); }
    bool SawProblems() const { return m_problems; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        // More severe levels have lower numbers, so this takes in warnings, errors and fatal
        // errors.
        if (level <= wxLOG_Warning)
            m_problems = true;
    }

private:
    wxLog* m_previous = nullptr;
    bool m_problems = false;
};

// Writes the file by renaming a complete new one over it, so that a kill at
// any moment leaves either the old or the new file in place (the framework's
// own flush deletes the old file before it renames the new one).
class ReplacingFileConfig : public wxFileConfig
{
public:
    ReplacingFileConfig(const wxString& appName, const wxString& vendorName, const wxString& path)
        : wxFileConfig(appName, vendorName, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE), m_path(path)
    {
    }
    // Pending changes must be written here: once the base destructor runs, virtual calls no longer
    // reach this Flush.
    ~ReplacingFileConfig() override { ReplacingFileConfig::Flush(); }

    bool Flush(bool = false) override
    {
        // Without a recorded change nothing is written, and this counts as success.
        if (!m_dirty || m_path.empty())
            return true;
        wxMemoryOutputStream out;
        // The whole content is built in memory first, so a failure here leaves the file on disk as
        // it was.
        if (!Save(out, wxConvUTF8))
            return false;
        const wxStreamBuffer* buffer = out.GetOutputStreamBuffer();
        const size_t size = out.GetSize();
        if (!WriteFileReplacing(m_path, buffer->GetBufferStart(), size, 0600))
            return false;
        // Cleared only after the write succeeded; after a failure the changes stay pending and the
        // next Flush tries again.
        m_dirty = false;
        return true;
    }
    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override
    {
        return Touch(wxFileConfig::DeleteEntry(key, deleteGroupIfEmpty));
    }
    bool DeleteGroup(const wxString& key) override { return Touch(wxFileConfig::DeleteGroup(key)); }
    bool DeleteAll() override { return Touch(wxFileConfig::DeleteAll()); }
    bool RenameEntry(const wxString& oldName, const wxString& newName) override
    {
        return Touch(wxFileConfig::RenameEntry(oldName, newName));
    }
    bool RenameGroup(const wxString& oldName, const wxString& newName) override
    {
        return Touch(wxFileConfig::RenameGroup(oldName, newName));
    }

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override
    {
        return Touch(wxFileConfig::DoWriteString(key, value));
    }
    bool DoWriteLong(const wxString& key, long value) override
    {
        return Touch(wxFileConfig::DoWriteLong(key, value));
    }
#if wxUSE_BASE64
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& value) override
    {
        return Touch(wxFileConfig::DoWriteBinary(key, value));
    }
#endif

private:
    // Every override that modifies the settings passes its result through here. One that did not
    // would change the values in memory, yet Flush could skip writing them. The flag is only ever
    // set here, so a later failed change cannot hide an earlier one.
    bool Touch(bool changed)
    {
        m_dirty = m_dirty || changed;
        return changed;
    }

    wxString m_path;
    bool m_dirty = false;
};

wxFileConfig* OpenConfig(const wxString& path, const wxString& appName, const wxString& vendorName,
                         bool* parseProblems)
{
    // The file is parsed inside the constructor below, so the log must be in place before it and
    // is removed on return.
    ParseErrorLog log;
    auto* config = new ReplacingFileConfig(appName, vendorName, path);
    config->SetUmask(0077);
    if (parseProblems)
        *parseProblems = log.SawProblems();
    return config;
}
} // namespace

wxFileConfig* CreateGuardedConfig(const wxString& path, const wxString& appName, const wxString& vendorName)
{
    bool parseProblems = false;
    std::unique_ptr<wxFileConfig> config(OpenConfig(path, appName, vendorName, &parseProblems));
    // A missing file has no ConfigOK entry, so it takes the restore branch like a damaged one.
    const bool good = config->ReadBool("/Options/ConfigOK", false) && !parseProblems;
    // Must come after the first OpenConfig: with logging off, ParseErrorLog would receive nothing
    // and a damaged file would look good.
    wxLogNull quiet;
    if (good)
    {
        CopyBakFile(path, true);
    }
    else
    {
        // The old object goes before the file is replaced, so that it cannot write its damaged
        // content over the restored file.
        config.reset();
        const bool restored = CopyBakFile(path, false);
        config.reset(OpenConfig(path, appName, vendorName, nullptr));
        config->Write("/Options/ConfigOK", true);
        const bool flushed = config->Flush();
        // With no guard copy to restore, the file just written becomes the first one. After a
        // restore the existing copy is kept.
        if (!restored && flushed)
            CopyBakFile(path, true);
    }
    config->SetExpandEnvVars(false);
    return config.release();
}

bool FlushConfig(wxConfigBase* config)
{
    if (!config)
        return false;
    bool ok;
    {
        // The block ends the silence before the error is logged below; otherwise that message
        // would be lost too.
        wxLogNull quiet;
        ok = config->Flush();
    }
    if (!ok)
        wxLogError("%s", _("Could not save the settings."));
    return ok;
}

bool FlushConfigAndRefreshGuard(wxConfigBase* config, const wxString& path)
{
    // A failed flush stops here, so the guard copy keeps the last settings that were written.
    if (!FlushConfig(config))
        return false;
    wxLogNull quiet;
    return CopyBakFile(path, true);
}
