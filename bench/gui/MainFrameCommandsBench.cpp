// "Save database" after an edit of a 1 KB note (from the command) and "Add a
// note" (from the name dialog's answer), each until the window is idle again, in files of 1,000 and 100,000
// notes, against the bare UPDATE or INSERT in one transaction on the same connection.
#include "BenchSupport.h"
#include "gui/MainFrameBenchSupport.h"

#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "ui/notepane/NotePane.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <wx/dialog.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Command(MainFrame& frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&frame);
    frame.ProcessWindowEvent(event);
    PumpOnce();
}

struct Started
{
    explicit Started(int notes) : program(notes), frame(program.Start()) {}
    ~Started()
    {
        // Gone before its configuration: its timers would read a deleted one.
        wxWeakRef<MainFrame> gone(frame);
        if (frame)
            frame->Destroy();
        while (gone)
            PumpOnce();
    }
    ProgramState program;
    MainFrame* frame;
};

void SaveDatabase(benchmark::State& state)
{
    Started run(static_cast<int>(state.range(0)));
    MainFrame& frame = *run.frame;
    NotePane* pane = MainFrameTestDoor(&frame).GetNotePane();
    MyDataProvider* store = frame.GetStore();
    if (!pane || !store || !store->IsOpen() || MainFrameTestDoor(&frame).GetCurrentNoteId() <= 0)
        return state.SkipWithError("no note open");
    const wxString text(wxUniChar('q'), 1024);
    int round = 0;
    for (auto _ : state)
    {
        // A new text each round: the same text would leave the pane unmodified.
        pane->GetEditor()->SetText(text + wxString::Format("%d", ++round));
        // The edit's own repaint is not part of the save.
        PumpOnce();
        const size_t commits = store->GetCommitCounter();
        const Clock::time_point start = Clock::now();
        Command(frame, MainFrame::ID_SAVE_DATABASE);
        state.SetIterationTime(Since(start));
        if (pane->IsModified() || store->GetCommitCounter() == commits)
            return state.SkipWithError("not saved");
    }
}

void SaveBaseline(benchmark::State& state)
{
    Started run(static_cast<int>(state.range(0)));
    MyDataProvider* store = run.frame->GetStore();
    if (!store || !store->IsOpen())
        return state.SkipWithError("no database");
    SqlCipherDatabase& db = *store->GetConnection();
    const wxString text(wxUniChar('b'), 1024);
    const int id = MainFrameTestDoor(run.frame).GetCurrentNoteId();
    int round = 0;
    for (auto _ : state)
    {
        db.ExecuteUpdate("begin immediate transaction");
        wxSQLite3Statement st =
            db.PrepareStatement("UPDATE notes3 SET note=?1, pos=?2, modified=?3 WHERE id=?4");
        // A new text each round, as the program writes: SQLite leaves a page
        // that an update would not change unwritten, and the commit syncs nothing.
        st.Bind(1, text + wxString::Format("%d", ++round));
        st.Bind(2, round);
        st.Bind(3, wxString::Format("2024-01-01 00:00:%02d", round % 60));
        st.Bind(4, id);
        if (st.ExecuteUpdate() != 1)
            return state.SkipWithError("no note updated");
        db.ExecuteUpdate("commit transaction");
    }
}

void AddNote(benchmark::State& state)
{
    Started run(static_cast<int>(state.range(0)));
    MainFrame& frame = *run.frame;
    // Timed from the answer of the name dialog (Enter), as the user waits.
    Clock::time_point start;
    MainFrameTestDoor::SetNoteDialogHook(
        [&start](wxDialog&)
        {
            start = Clock::now();
            return wxID_OK;
        });
    for (auto _ : state)
    {
        const int before = MainFrameTestDoor(&frame).GetCurrentNoteId();
        Command(frame, MainFrame::ID_NEW_NOTE);
        state.SetIterationTime(Since(start));
        if (MainFrameTestDoor(&frame).GetCurrentNoteId() == before)
            return state.SkipWithError("no note added");
    }
    MainFrameTestDoor::SetNoteDialogHook(nullptr);
}

void AddBaseline(benchmark::State& state)
{
    Started run(static_cast<int>(state.range(0)));
    MyDataProvider* store = run.frame->GetStore();
    if (!store || !store->IsOpen())
        return state.SkipWithError("no database");
    SqlCipherDatabase& db = *store->GetConnection();
    for (auto _ : state)
    {
        db.ExecuteUpdate("begin immediate transaction");
        db.ExecuteUpdate("INSERT INTO notes3(pid, folderpos, name, note, created, modified, type) VALUES(0, "
                         "(SELECT COALESCE(MAX(folderpos), 0) + 1 FROM notes3 WHERE pid=0), 'new', '', "
                         "datetime('now','localtime'), datetime('now','localtime'), 1)");
        db.ExecuteUpdate("commit transaction");
    }
}

#define QM_PAIR(function, baseline, group, notes)                                                            \
    BENCHMARK(function)                                                                                      \
        ->Name(group "/ours")                                                                                \
        ->Arg(notes)                                                                                         \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(20);                                                                                    \
    BENCHMARK(baseline)->Name(group "/baseline")->Arg(notes)->Unit(benchmark::kMillisecond)->Iterations(20)

QM_PAIR(SaveDatabase, SaveBaseline, "SaveDatabase1k", 1000);
QM_PAIR(SaveDatabase, SaveBaseline, "SaveDatabase100k", 100000);
QM_PAIR(AddNote, AddBaseline, "AddNote1k", 1000);
QM_PAIR(AddNote, AddBaseline, "AddNote100k", 100000);
} // namespace
