// The main window as the program starts it, for the windowed benchmarks.
#pragma once

#include "BenchSupport.h"

#include "app/AppContext.h"
#include "support/MainFrameTestDoor.h"
#include "ui/mainframe/MainFrame.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/sstream.h>
#include <wx/time.h>

namespace
{
void PumpOnce()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// A data folder of its own with a copy of the database, a configuration in
// memory and every question answered; the previous state comes back after.
class ProgramState
{
public:
    explicit ProgramState(int notes)
    {
        m_saved = GetAppContext();
        const wxString folder = BenchSupport::TempFolder() + wxString::Format("/program-%d", notes);
        if (!wxDirExists(folder))
            wxMkdir(folder);
        AppContext& context = GetAppContext();
        context = AppContext();
        context.dataFolder = folder + "/";
        context.databasePath = folder + "/notes2.db";
        // A fresh copy each time: the commands measured before add notes to it.
        wxCopyFile(BenchSupport::LargeTreeDatabase(wxString::Format("tree-%d.db", notes), notes),
                   context.databasePath, true);
        // On disk before the run: the first commit would write the whole copy back.
        const int fd = ::open(context.databasePath.fn_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync(fd);
            ::close(fd);
        }
        wxStringInputStream empty("");
        m_config = new wxFileConfig(empty);
        m_previous = wxConfigBase::Set(m_config);
        m_config->Write("/Options/HotKey", 0);
        m_config->Write("/Options/HotKeyVK", 0);
        m_config->Write("/Options/MinimizeOnRun", true);
        m_config->Write("/Options/ShowIconInSystray", false);
        m_config->Write("/Options/ConfirmExit", false);
        // The day's backup and the backup folder's check are done: the timer
        // that starts with the window would otherwise copy the whole file in
        // the middle of a measurement.
        const long now = wxGetUTCTime();
        m_config->Write("/Options/Backup/LastBackup", now);
        m_config->Write("/Options/Backup/LastCheckSize", now);
        MainFrameTestDoor::SetMessageBoxHook([](const wxString&, const wxString&, long) { return wxOK; });
    }
    ~ProgramState()
    {
        MainFrameTestDoor::SetMessageBoxHook(nullptr);
        MainFrameTestDoor::SetTrayAvailableForTesting(std::nullopt);
        wxConfigBase::Set(m_previous);
        delete m_config;
        GetAppContext() = m_saved;
    }
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // The main window as the program starts it, then shown.
    MainFrame* Start()
    {
        MainFrameTestDoor::SetTrayAvailableForTesting(true);
        auto* frame = new MainFrame;
        frame->Create(nullptr, 10000, "Quillmark", wxPoint(0, 0), wxSize(1000, 700),
                      wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
        frame->Show();
        for (int round = 0; round < 20; ++round)
            PumpOnce();
        return frame;
    }

private:
    AppContext m_saved;
    wxConfigBase* m_config = nullptr;
    wxConfigBase* m_previous = nullptr;
};

} // namespace
