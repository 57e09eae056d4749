// The application object: command line, portable mode, data folder,
// configuration, single instance, language, restart, session end and shutdown.
#pragma once

#include "ui/appearance/AppEventFilter.h"

#include <memory>
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

class CLocalizationHelper;
class MainFrame;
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

private:
    void PreparePaths();
    void CreateConfig();
    void CopyInsertConfig();
    void ShowCrashReport();
    void OnQueryEndSession(wxCloseEvent& event);
    static void OnTerminationSignal(int signal);
    // The main window, or null before it is made and after it is gone.
    MainFrame* MainWindow() const;

    bool m_restartRequested = false;
    bool m_resumeQuickStart = false;
    bool m_resumeQuickStartAfterRestart = false;
    std::unique_ptr<SingleInstance> m_instance;
    std::shared_ptr<CLocalizationHelper> m_localization;
    wxWeakRef<wxTopLevelWindow> m_mainWindow;
    AppEventFilter m_eventFilter;
};

wxDECLARE_APP(MyApp);
