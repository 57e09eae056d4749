// The program's exit with a database of 100,000 notes against the same exit
// with 1,000: the main window, loaded and shown with the pointer over its
// notes tree, saved and destroyed by the forced exit.
#include "BenchSupport.h"
#include "gui/MainFrameBenchSupport.h"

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

void ProgramExit(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    ProgramState program(notes);
    double total = 0;
    for (auto _ : state)
    {
        MainFrame* started = program.Start();
        wxWeakRef<MainFrame> frame(started);
        CMyQMTreeCtrl* tree = MainFrameTestDoor(started).GetNotesTree();
        if (!tree || static_cast<int>(tree->GetChildrenCount(tree->GetRootItem(), true)) != notes)
        {
            // Gone before its configuration: its timers would read a deleted one.
            started->Destroy();
            while (frame)
                PumpOnce();
            return state.SkipWithError("the database did not load");
        }
        tree->UpdateHotItem(wxPoint(40, 10));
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
