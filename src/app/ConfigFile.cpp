#include "app/ConfigFile.h"

#include "common/begutils.h"

#include <memory>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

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
        if (level <= wxLOG_Warning)
            m_problems = true;
    }

private:
    wxLog* m_previous = nullptr;
    bool m_problems = false;
};

wxFileConfig* OpenConfig(const wxString& path, const wxString& appName, const wxString& vendorName,
                         bool* parseProblems)
{
    ParseErrorLog log;
    auto* config = new wxFileConfig(appName, vendorName, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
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
    const bool good = config->ReadBool("/Options/ConfigOK", false) && !parseProblems;
    wxLogNull quiet;
    if (good)
    {
        CopyBakFile(path, true);
    }
    else
    {
        config.reset();
        const bool restored = CopyBakFile(path, false);
        config.reset(OpenConfig(path, appName, vendorName, nullptr));
        config->Write("/Options/ConfigOK", true);
        const bool flushed = config->Flush();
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
        wxLogNull quiet;
        ok = config->Flush();
    }
    if (!ok)
        wxLogError("%s", _("Could not save the settings."));
    return ok;
}

bool FlushConfigAndRefreshGuard(wxConfigBase* config, const wxString& path)
{
    if (!FlushConfig(config))
        return false;
    wxLogNull quiet;
    return CopyBakFile(path, true);
}
