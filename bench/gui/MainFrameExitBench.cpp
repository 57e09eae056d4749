// The program's exit with a database of 100,000 notes against the same exit
// with 1,000: the main window, loaded and shown with the pointer over its
// notes tree, saved and destroyed by the forced exit.
#include "BenchSupport.h"

#include "app/AppContext.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/sstream.h>
#include <wx/weakref.h>

namespace
{
using Clock = std::chrono::steady_clock;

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
        const wxString folder = BenchSupport::TempFolder() + wxString::Format("/exit-%d", notes);
        wxMkdir(folder);
        AppContext& context = GetAppContext();
        context = AppContext();
        context.dataFolder = folder + "/";
        context.databasePath = folder + "/notes2.db";
        if (!wxFileExists(context.databasePath))
            wxCopyFile(BenchSupport::LargeTreeDatabase(wxString::Format("tree-%d.db", notes), notes),
                       context.databasePath);
        wxStringInputStream empty("");
        m_config = new wxFileConfig(empty);
        m_previous = wxConfigBase::Set(m_config);
        m_config->Write("/Options/HotKey", 0);
        m_config->Write("/Options/HotKeyVK", 0);
        m_config->Write("/Options/MinimizeOnRun", true);
        m_config->Write("/Options/ShowIconInSystray", false);
        m_config->Write("/Options/ConfirmExit", false);
        MainFrame::SetMessageBoxHook([](const wxString&, const wxString&, long) { return wxOK; });
    }
    ~ProgramState()
    {
        MainFrame::SetMessageBoxHook(nullptr);
        MainFrame::SetTrayAvailableForTesting(std::nullopt);
        wxConfigBase::Set(m_previous);
        delete m_config;
        GetAppContext() = m_saved;
    }
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // The main window as the program starts it, then shown.
    MainFrame* Start()
    {
        MainFrame::SetTrayAvailableForTesting(true);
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

void ProgramExit(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    ProgramState program(notes);
    double total = 0;
    for (auto _ : state)
    {
        MainFrame* started = program.Start();
        CMyQMTreeCtrl* tree = started->GetNotesTree();
        if (!tree || static_cast<int>(tree->GetChildrenCount(tree->GetRootItem(), true)) != notes)
            return state.SkipWithError("the database did not load");
        tree->UpdateHotItem(wxPoint(40, 10));
        wxWeakRef<MainFrame> frame(started);
        const Clock::time_point start = Clock::now();
        if (!frame->ExitApplication(true))
            return state.SkipWithError("the exit was refused");
        while (frame)
            PumpOnce();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
    }
    state.counters["us_per_note"] =
        1e6 * total / static_cast<double>(state.iterations()) / static_cast<double>(notes);
}
BENCHMARK(ProgramExit)
    ->Name("ProgramExit100kVs1k/ours")
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ProgramExit)
    ->Name("ProgramExit100kVs1k/baseline")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace
