/*
 * Carries the program from command line to exit. Parsing fills the shared AppContext, from which
 * OnInit derives the paths; these are needed to claim the single instance, and only then is the
 * main frame made. Startup dialogs are queued until the event loop runs. A restart is only noted
 * while the program runs: OnExit starts the new process after the configuration and the instance
 * have been let go. Code that needs the frame asks MainWindow() each time and must expect null.
 */
#include "ui/app/MyApp.h"

#include "markdown/ExternalImages.h"
#include "spelling/SpellingMarks.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/CommandLineOptions.h"
#include "app/ConfigFile.h"
#include "app/DatabaseLockName.h"
#include "app/LocalizationHelper.h"
#include "common/begutils.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "platform/PosixProcess.h"
#include "common/TemporaryFiles.h"
#include "store/DatabaseLeftovers.h"
#include "store/DatabaseLock.h"
#include "store/MyDataProvider.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/GtkWidgets.h"
#include "ui/platform/SingleInstance.h"
#include "ui/settings/OptionsDlg.h"

#include <csignal>
#include <ctime>
#include <wx/config.h>
#include <wx/debugrpt.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/fs_arc.h>
#include <wx/fs_zip.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace
{
// The program file as it was started: a link named "...-portable" counts by
// its own name, so argv[0] is preferred to the resolved executable.
wxString FindProgramPath(const wxString& argv0)
{
    // A name without a slash was found through PATH and tells nothing about its folder, so the
    // resolved executable is used. A relative path is made absolute at once, against the current
    // folder of this moment.
    if (argv0.Find('/') != wxNOT_FOUND)
    {
        wxFileName name(argv0);
        name.MakeAbsolute();
        if (name.FileExists())
            return name.GetFullPath();
    }
    return wxStandardPaths::Get().GetExecutablePath();
}
} // namespace

// The filter receives a function, not a pointer, because no main window exists yet; it gets the
// current one at each call.
MyApp::MyApp()
    : m_eventFilter([this]() -> AppEventFilterHost* { return MainWindow(); })
{
    // Both events lead to the same handler, so the notes are saved at the actual end of the
    // session too, not only when it is announced.
    Bind(wxEVT_QUERY_END_SESSION, &MyApp::OnQueryEndSession, this);
    Bind(wxEVT_END_SESSION, &MyApp::OnQueryEndSession, this);
}

MyApp::~MyApp()
{
    // Reset by hand so that the order does not depend on how the members are declared: the
    // localization goes first, the instance last.
    m_localization.reset();
    m_instance.reset();
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    // Only a dash starts a switch, since a slash may begin a path.
    parser.SetSwitchChars("-");
    for (const CommandLineSwitch& s : GetCommandLineSwitches())
    {
        // The help flag makes wxWidgets print the usage and stop the start; the other switches are
        // merely recorded for OnCmdLineParsed.
        const int flags = std::string(s.longName) == "help" ? wxCMD_LINE_OPTION_HELP : 0;
        if (*s.shortName)
            parser.AddSwitch(s.shortName, s.longName, wxGetTranslation(s.description), flags);
        else
            parser.AddLongSwitch(s.longName, wxGetTranslation(s.description), flags);
    }
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    // wxApp::OnInit calls this, so the program path and the portable flag are set before
    // PreparePaths needs them.
    AppContext& context = GetAppContext();
    context.programPath = FindProgramPath(argc > 0 ? argv[0] : wxString());
    // Either the switch or the program's own name is enough to make the run portable.
    context.portable =
        parser.Found("p") || IsPortableProgramName(wxFileName(context.programPath).GetFullName());
    context.restarted = parser.Found("restart");
    // The resume switch counts only together with "--restart"; given alone it is ignored.
    m_resumeQuickStart = context.restarted && parser.Found("resume-quick-start");
    if (parser.Found("v"))
        wxLog::SetVerbose(true);
    return true;
}

bool MyApp::OnInit()
{
    // Parses the command line. It returns false after the help text or a wrong argument, and then
    // nothing has been created yet.
    if (!wxApp::OnInit())
        return false;
    wxHandleFatalExceptions(true);
    // The names must be set before PreparePaths, because CreateConfig passes them on to the
    // configuration.
    SetAppName("Quillmark");
    SetVendorName("Quillmark");
    // wxWidgets takes ownership of both handlers and deletes them itself.
    wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);

    // Must come before the instance check, which needs the data folder and the database path.
    PreparePaths();
    AppContext& context = GetAppContext();

    m_instance = std::make_unique<SingleInstance>(context.dataFolder);
    // False means that another instance is running and has been asked to show itself. handedOver
    // marks this early end as intended. OnExit does not run when OnInit returns false, so the
    // destructor lets go of m_instance.
    if (!m_instance->CheckSingleInstance(context.databasePath, HandOverRequest::Show,
                                         DesktopSession::StartupActivationToken()))
    {
        context.handedOver = true;
        return false;
    }
    // Programs this one starts get tokens of their own.
    wxUnsetEnv("XDG_ACTIVATION_TOKEN");
    wxUnsetEnv("DESKTOP_STARTUP_ID");
    // Only the instance holding the database's own lock may touch what an
    // interrupted operation left beside it.
    wxString unreadableRecord;
    if (const DatabaseLock* lock = m_instance->GetDatabaseLock())
        unreadableRecord = CleanUpDatabaseLeftovers(*lock).unreadableRecord;
    else
        wxLogMessage(
            "No lock can be made beside %s; what an interrupted operation left there is not examined.",
            context.databasePath);
    // The frame is looked up at each request: one that arrives before the frame exists, or after
    // it is gone, is answered with false.
    m_instance->SetRequestHandler(
        [this](HandOverRequest request)
        {
            MainFrame* frame = MainWindow();
            return frame && frame->HandleHandOverRequest(request, m_instance->GetActivationToken());
        });

    wxConfigBase* config = wxConfigBase::Get();
    const UsageStatistics stats = UpdateStatistics(*config, std::time(nullptr));
    context.usageQuery = stats.query;
    context.webPages = WebLinks::WebPagesFor(IsRussianSpeakingUser());
    context.firstRun = stats.runs == 1;
    context.requestRestart = [this](bool resume) { return RequestRestart(resume); };

    auto* frame = new MainFrame;
    // Set before Create, because events sent during creation already reach the filter, which asks
    // MainWindow(). For the same reason a non-null window need not be fully created, and callers
    // also test IsWindowCreated().
    m_mainWindow = frame;
    frame->SetSingleInstance(m_instance.get());
    frame->Create(nullptr, 10000, _("Quillmark: a place for your quick notes"), wxPoint(200, 200),
                  wxSize(1000, 700), wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
    // Tests the stored reference, as the local pointer would be non-null whatever happened in
    // Create.
    if (!MainWindow())
        return false;
    DesktopSession::ApplyApplicationId(frame);
    SetTopWindow(frame);
    // The end of the X session reaches us as SIGTERM or SIGHUP: open dialogs
    // and message boxes are cancelled, everything is saved and the program
    // ends; when saving fails it stays open.
    SetSignalHandler(SIGTERM, OnTerminationSignal);
    SetSignalHandler(SIGHUP, OnTerminationSignal);

    // Tests ask for one restart right after start; the restarted process
    // carries "--restart" and does not ask again.
    wxString testRestart;
    // Deferred, since RequestRestart closes the window and OnInit has yet to finish.
    if (!context.restarted && wxGetEnv("QUILLMARK_TEST_RESTART", &testRestart) && testRestart == "1")
        CallAfter([this] { RequestRestart(false); });

    if (context.firstRun)
    {
        // On a first run the current version is noted as the one whose news is known, and flushed
        // at once so that it outlasts a crash.
        config->Write("/updates/WhatsNewVersion", wxString(kQuillmarkVersion));
        FlushConfig(config);
    }
    // Quick Start (first run, or resumed after its restart), then What's new.
    const bool firstRun = context.firstRun;
    const bool resumeQuickStart = m_resumeQuickStart;
    // Runs once the event loop is up. The captures are copies because OnInit's local variables are
    // gone by then.
    CallAfter(
        [this, firstRun, resumeQuickStart, unreadableRecord]
        {
            MainFrame* frame = MainWindow();
            if (frame && frame->IsWindowCreated())
                frame->AskAboutLeftovers(unreadableRecord);
            // Asked again because the question before may have run its own event loop, in which
            // the window can have been closed.
            frame = MainWindow();
            if (frame && frame->IsWindowCreated())
                frame->RunStartupDialogs(firstRun, resumeQuickStart);
        });
    return true;
}

// The order counts: the program folder leads to the data folder, that to the journal and the
// configuration, and the configuration to the database path at the end.
void MyApp::PreparePaths()
{
    AppContext& context = GetAppContext();
    context.programFolder = WithTrailingSeparator(wxFileName(context.programPath).GetPath());
    context.dataFolder = ChooseDataFolder(context.programFolder, context.portable);
    // Mode 0700 keeps the folder to its owner, and missing parent folders are made as well. A
    // portable run creates nothing here.
    if (!context.portable)
        wxFileName::Mkdir(context.dataFolder, 0700, wxPATH_MKDIR_FULL);
    // Every temporary file is listed here before it is made; what a killed
    // run left anywhere (beside a database, in the backup, shared or export
    // folder, beside the configuration) goes before anything else runs.
    TemporaryFiles::SetJournalFolder(context.dataFolder + "temporary-files");
    TemporaryFiles::RemoveAbandoned();
    ToolbarIcons::SetClassicIconArchive(context.programFolder + "resource.bin");
    // From here on wxConfigBase::Get() returns this configuration, which the language choice and
    // the database path below depend on.
    CreateConfig();

    const auto startupAppearance = static_cast<unsigned int>(GetThemeAppearance());
    // Requested before the colours are updated, and then kept in the context as the appearance
    // this run started with.
    RequestThemeAppearance(static_cast<int>(startupAppearance));
    GetAppContext().startupAppearance = static_cast<int>(startupAppearance);
    UpdateThemeColours();
    GtkWidgets::ShowMenuImages();

    // Must precede the constructor below, which loads the catalogues.
    CLocalizationHelper::SetProgramFolder(context.programFolder);
    {
        // Loads the catalogues; on a first start it also writes the chosen
        // language into the configuration. English with the built-in texts
        // when no catalogue is there.
        wxLogNull quiet;
        m_localization = std::make_shared<CLocalizationHelper>();
    }
    CopyInsertConfig();

    // The note store's Markdown hooks.
    StoreMarkdownServices services;
    services.isValidImageId = MarkdownImages::IsValidImageId;
    services.collectImageIds = MarkdownImages::CollectImageIds;
    services.loadImageFile = MarkdownImages::LoadImageFile;
    services.toPlainText = MarkdownHtml::ToPlainText;
    SetStoreMarkdownServices(services);

    // The two kinds of run have separate keys. An ordinary run defaults to notes2.db in the data
    // folder; a portable one resolves a relative name against the program folder, so the database
    // can move along with the program.
    wxConfigBase* config = wxConfigBase::Get();
    if (!context.portable)
        context.databasePath = NormalizeDatabasePath(
            config->Read("/Options/DBPath", context.dataFolder + "notes2.db"), wxEmptyString);
    else
        context.databasePath = NormalizeDatabasePath(config->Read("/Options/PortableDBPath", "notes2.db"),
                                                     context.programFolder);
}

void MyApp::CreateConfig()
{
    const wxString path = GetAppContext().dataFolder + "quillmark3.cfg";
    // wxWidgets holds the pointer globally from now on; OnExit takes it back and deletes it.
    wxConfigBase::Set(CreateGuardedConfig(path, GetAppName(), GetVendorName()));
}

void MyApp::CopyInsertConfig()
{
    const AppContext& context = GetAppContext();
    if (context.portable)
        return;
    const wxString target = context.dataFolder + "insert.cfg";
    const wxString source = FindShippedInsertConfig(context.programFolder);
    // Copied only when the user has no such file yet, so an edited one survives later starts.
    if (!wxFileExists(target) && !source.empty())
    {
        wxLogNull quiet;
        wxCopyFile(source, target, true);
    }
}

// Works in a fixed order: the background threads are given time to end, the configuration is
// deleted, the instance released, and only then may a new process start.
int MyApp::OnExit()
{
    // Download and spell-check threads were cancelled with the note pane; they end within seconds.
    MarkdownImages::WaitForExternalImageThreads(std::chrono::seconds(6));
    MarkdownSpelling::WaitForSpellCheckThreads(std::chrono::milliseconds(6000));
    // Set(nullptr) detaches the current configuration and returns it for deletion; pointers to it
    // taken earlier are invalid afterwards.
    delete wxConfigBase::Set(nullptr);
    // Released before the restart below, or the new process would find this one still running and
    // hand over to it.
    if (m_instance)
        m_instance->Release();
    if (m_restartRequested)
    {
        const AppContext& context = GetAppContext();
        wxArrayString args = BuildRestartArgs(context.programPath, context.portable);
        if (m_resumeQuickStartAfterRestart)
            args.Add("--resume-quick-start");
        // The arguments are converted to file name bytes, the form in which the system takes
        // paths.
        std::vector<std::string> argv;
        for (const wxString& arg : args)
            argv.emplace_back(arg.fn_str());
        // The message can say that the notes are saved because m_restartRequested is set only
        // after SaveAllForRestart has succeeded.
        if (PosixProcess::Spawn(argv, std::string(context.programFolder.fn_str())) <= 0)
            wxMessageBox(
                _("Could not restart Quillmark. Your notes have been saved. Please start the program "
                  "again."),
                GetAppName(), wxOK | wxICON_ERROR);
    }
    return wxApp::OnExit();
}

MainFrame* MyApp::MainWindow() const
{
    return static_cast<MainFrame*>(m_mainWindow.get());
}

void MyApp::OnTerminationSignal(int)
{
    // wxWidgets calls the handler from its event loop, not from within the signal itself, so
    // working with windows is allowed here.
    auto* app = dynamic_cast<MyApp*>(wxTheApp);
    MainFrame* frame = app ? app->MainWindow() : nullptr;
    if (frame && frame->IsWindowCreated())
        frame->ExitAfterModalLoops();
}

void MyApp::OnQueryEndSession(wxCloseEvent& event)
{
    MainFrame* frame = MainWindow();
    if (!frame || !frame->IsWindowCreated())
        return;
    // The window state and the configuration are written only after the notes. If saving fails,
    // the end of the session is refused where the event permits it.
    if (frame->SaveAll(false))
    {
        frame->SaveState();
        FlushConfig(wxConfigBase::Get());
    }
    else if (event.CanVeto())
        event.Veto();
}

bool MyApp::RequestRestart(bool resumeQuickStart)
{
    // A second request succeeds without saving again, and the resume choice of the first one
    // stays.
    if (m_restartRequested)
        return true;
    MainFrame* frame = MainWindow();
    if (!frame || !frame->IsWindowCreated())
        return false;
    if (!frame->SaveAllForRestart())
        return false;
    if (!frame->ExitApplication(true))
        return false;
    // Set only after saving and closing have both been accepted. Set earlier, a refused close
    // would leave the flag behind and the next normal exit would restart the program.
    m_restartRequested = true;
    m_resumeQuickStartAfterRestart = resumeQuickStart;
    return true;
}

void MyApp::OnFatalException()
{
    ShowCrashReport();
}

void MyApp::ShowCrashReport()
{
    const wxString folder = GetAppContext().dataFolder + "CrashReport";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    wxDebugReportCompress report;
    report.SetCompressedFileDirectory(folder);
    report.AddAll(wxDebugReport::Context_Exception);
    report.AddFile(GetAppContext().dataFolder + "quillmark3.cfg", "programm settings");
    wxDebugReportPreviewStd preview;
    // Nothing is packed when the user declines the preview; the restart question below follows
    // either way.
    if (preview.Show(report) && report.Process())
    {
        // Detaches the report from its working directory, so that the destructor does not remove
        // it. The object cannot be used after this.
        report.Reset();
        wxLaunchDefaultApplication(folder);
        wxMessageBox(_("Please send us this crash report archive. Thank you."), GetAppName(),
                     wxOK | wxCENTRE);
    }
    if (wxMessageBox(_("Restart Quillmark?"), GetAppName(), wxOK | wxCANCEL | wxICON_QUESTION) == wxOK)
        RequestRestart(false);
}

// wxWidgets calls this for each event before its handlers. The Options dialog is asked first, so a
// wheel turn it takes does not zoom the main window too; the type is compared first because the
// cast holds only for mouse events.
int MyApp::FilterEvent(wxEvent& event)
{
    // Ctrl + wheel over the Options dialog re-scales the dialog.
    if (event.GetEventType() == wxEVT_MOUSEWHEEL &&
        COptionsDlg::RouteMouseWheel(static_cast<wxMouseEvent&>(event)))
        return Event_Processed;
    return m_eventFilter.FilterEvent(event);
}
