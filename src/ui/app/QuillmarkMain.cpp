// Entry point: the engine self-check, the portable-update helper mode, then
// the application.
#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/CommandLineOptions.h"
#include "app/DatabaseLockName.h"
#include "app/HandOverProtocol.h"
#include "platform/UnixSocketClient.h"
#include "store/SqlCipherDatabase.h"
#include "ui/app/MyApp.h"
#include "ui/platform/GtkMessageBox.h"
#include "update/PortableUpdate.h"
#include "update/UpdateSettings.h"

#include <clocale>
#include <cstdio>
#include <optional>
#include <vector>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace
{
// The helper asks the portable program in targetFolder to save everything
// and end, over that program's own hand-over socket.
bool RequestSaveAllAndExit(const AppUpdate::PortableUpdateRequest& request)
{
    const wxString folder = WithTrailingSeparator(wxString(request.targetFolder));
    wxString dbPath = "notes2.db";
    {
        wxLogNull quiet;
        wxFileConfig config("Quillmark", "Quillmark", folder + "quillmark3.cfg", wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        config.SetExpandEnvVars(false);
        dbPath = config.Read("/Options/PortableDBPath", dbPath);
    }
    wxString runtime;
    wxGetEnv("XDG_RUNTIME_DIR", &runtime);
    const wxString socketPath =
        GetInstanceSocketPath(ChooseRuntimeFolder(runtime, folder), NormalizeDatabasePath(dbPath, folder));
    std::string reply;
    return UnixSocketClient::Request(std::string(socketPath.fn_str()),
                                     HandOverProtocol::FormatRequest(HandOverRequest::SaveAllAndExit), reply,
                                     AppUpdate::kExitWaitMs, HandOverProtocol::kMaxLine) &&
           HandOverProtocol::ParseReply(reply) == HandOverReply::Done;
}

// The helper mode: wx's base library only (no GTK), so that a good update
// shows nothing and needs no display. A failure is printed and, when there
// is a display, shown in a message box.
int RunHelper(int argc, char** argv)
{
    wxApp::SetInitializerFunction(nullptr); // a console application, not MyApp
    wxString failureTitle, failureText;
    bool failed = false;
    int rc = 1;
    {
        wxInitializer init;
        std::vector<wxString> args;
        for (int i = 0; i < argc; ++i)
            args.push_back(wxString(argv[i], *wxConvFileName));
        if (!AppUpdate::IsPortableUpdateInvocation(args))
            return -1;
        AppUpdate::UpdateServerSettings settings = AppUpdate::DefaultUpdateServerSettings();
        AppUpdate::PortableUpdateRequest request;
        if (AppUpdate::ParsePortableUpdateArguments(args, request))
        {
            wxLogNull quiet;
            wxFileConfig config("Quillmark", "Quillmark",
                                WithTrailingSeparator(wxString(request.targetFolder)) + "quillmark3.cfg",
                                wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
            settings = AppUpdate::LoadUpdateServerSettings(config);
        }
        AppUpdate::SystemPortableUpdateHost host(RequestSaveAllAndExit,
                                                 [&](const wxString& title, const wxString& text)
                                                 {
                                                     failed = true;
                                                     failureTitle = title;
                                                     failureText = text;
                                                 });
        rc = AppUpdate::RunPortableUpdateHelper(args, settings, host);
    }
    if (failed)
    {
        const std::string title = failureTitle.utf8_string();
        const std::string text = failureText.utf8_string();
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
        GtkMessageBox::ShowError(title, text);
    }
    return rc;
}
} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // --help and --version need no display.
    if (const std::optional<int> answered = AnswerInformationSwitches(argc, argv, stdout))
        return *answered;
    try
    {
        CheckSqlCipherEngine();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (argc >= 2 && std::string(argv[1]) == AppUpdate::kPortableUpdateSwitch)
        return RunHelper(argc, argv);
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    const int rc = wxEntry(argc, argv);
    // Handing over to the running instance is a normal end.
    return GetAppContext().handedOver ? 0 : rc;
}
