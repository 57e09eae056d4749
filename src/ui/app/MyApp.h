// The application object: command line, portable mode, data folder,
// configuration, single instance, language, restart, session end and shutdown.
#pragma once

#include "ui/app/AppEventFilter.h"

#include <memory>
#include <wx/app.h>
#include <wx/cmdline.h>

class CLocalizationHelper;
class SingleInstance;

class MyApp : public wxApp
{
public:
    MyApp();
    ~MyApp() override;

    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnInit() override;
    int OnExit() override;
    void OnFatalException() override;
    int FilterEvent(wxEvent& event) override;

    bool RequestRestart(bool resumeQuickStart);
    bool RestartForAppearance(wxWindow* parent);
    wxString ToPortablePath(const wxString& path) const;
    wxString FromPortablePath(const wxString& path) const;

    const wxString& GetDataFolder() const;
    const wxString& GetProgramFolder() const;
    bool IsPortable() const;
    bool IsRestarted() const;
    // The appearance requested from the toolkit at start-up (0 system, 1 light, 2 dark).
    int GetStartupAppearance() const { return static_cast<int>(m_startupAppearance); }
    const wxString& GetUsageQuery() const { return m_usageQuery; }
    CLocalizationHelper* GetLocalizationHelper() const { return m_localization.get(); }
    SingleInstance* GetSingleInstance() const { return m_instance.get(); }
    // The running program's single-instance lock; none in tests, which run
    // without the program's application object.
    static SingleInstance* GetRunningSingleInstance()
    {
        auto* app = dynamic_cast<MyApp*>(wxTheApp);
        return app ? app->GetSingleInstance() : nullptr;
    }

private:
    void PreparePaths();
    void CreateConfig();
    void CopyInsertConfig();
    void ShowCrashReport();
    void OnQueryEndSession(wxCloseEvent& event);
    static void OnTerminationSignal(int signal);

    wxString m_usageQuery;
    unsigned int m_startupAppearance = 0;
    bool m_restartRequested = false;
    bool m_resumeQuickStart = false;
    bool m_resumeQuickStartAfterRestart = false;
    std::unique_ptr<SingleInstance> m_instance;
    std::shared_ptr<CLocalizationHelper> m_localization;
    AppEventFilter m_eventFilter;
};

wxDECLARE_APP(MyApp);
