// The real notes tree (CMyQMTreeCtrl in a shown frame) with 100,000 notes:
// filled, filtered, searched and cleared, each against a floor on the same
// data, painted and destroyed with 100,000 notes against 1,000.
#include "BenchSupport.h"

#include "common/begutils.h"
#include "notes/NoteSearch.h"
#include "store/StoredTextSearch.h"
#include "store/MemoryNotesTree.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <unordered_set>
#include <cstdlib>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

constexpr int kNotes = 100000;
constexpr int kFewNotes = 1000;

void Pump()
{
    for (int round = 0; round < 3; ++round)
    {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// One open store per database for the whole run.
MyDataProvider& Store(int notes)
{
    // Never destroyed: they outlive the toolkit, which ends before statics.
    static auto* stores = new std::map<int, MyDataProvider*>;
    MyDataProvider*& store = (*stores)[notes];
    if (!store)
    {
        store = new MyDataProvider;
        const wxString path = BenchSupport::LargeTreeDatabase(wxString::Format("tree-%d.db", notes), notes);
        if (store->OpenDatabase(path, wxString(), false, false) != OpenConnectionOk)
            std::abort();
    }
    return *store;
}

// The notes tree in a shown frame, with the pointer resting on its first
// row, as the main window holds it.
struct TreeWindow
{
    TreeWindow()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Notes tree", wxPoint(0, 0), wxSize(360, 700));
        tree = new CMyQMTreeCtrl(frame, 10040);
        frame->Show();
        Pump();
    }
    ~TreeWindow()
    {
        delete frame;
        Pump();
    }
    // Destroys the frame now as the program's exit does; the time of exit.
    void DestroyFrame()
    {
        tree->KeepItemsAtExit();
        delete frame;
        frame = nullptr;
        tree = nullptr;
    }
    TreeWindow(const TreeWindow&) = delete;
    TreeWindow& operator=(const TreeWindow&) = delete;

    void Hover()
    {
        tree->UpdateLayout();
        tree->WarpPointer(60, 10);
        Pump();
        tree->UpdateHotItem(wxPoint(60, 10));
    }

    // The main window's rebuild: frozen while it is emptied and refilled.
    template <typename Fill> bool Rebuild(Fill fill)
    {
        tree->Freeze();
        tree->DeleteAllItems();
        const bool ok = fill();
        tree->Thaw();
        tree->UpdateLayout();
        return ok;
    }

    bool FillAll(MyDataProvider& store)
    {
        return Rebuild([&] { return store.FillTree(*tree, 0, NotesTreeItem()); });
    }

    wxFrame* frame = nullptr;
    CMyQMTreeCtrl* tree = nullptr;
};

// The toolkit's clean-up destroys its frame at the end of the run.
TreeWindow& SharedWindow()
{
    static auto* window = new TreeWindow;
    return *window;
}

// The floor of every fill: one ordered read of the tree's columns.
int64_t BareOrderedRead(MyDataProvider& store)
{
    sqlite3* raw = store.GetConnection()->RawHandle();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        raw, "SELECT id, pid, name, created, modified, type FROM notes3 ORDER BY pid, folderpos, id", -1, &st,
        nullptr);
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
    {
        sum += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1) + sqlite3_column_int(st, 5);
        sum += sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 3) + sqlite3_column_bytes(st, 4);
    }
    sqlite3_finalize(st);
    return sum;
}

// The floor of every search: SQLite's own lower-cased search over the same
// ordered read of every name and text.
int64_t BareInstrLowerScan(MyDataProvider& store, const char* needle)
{
    sqlite3* raw = store.GetConnection()->RawHandle();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT id, pid, type FROM notes3 WHERE instr(lower(name), lower(?1)) OR "
                       "instr(lower(note), lower(?1)) ORDER BY pid, folderpos, id",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, needle, -1, SQLITE_STATIC);
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        sum += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1) + sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    return sum;
}

size_t CountItems(CMyQMTreeCtrl& tree)
{
    return tree.GetRootItem().IsOk() ? tree.GetChildrenCount(tree.GetRootItem(), true) : 0;
}

void TreeFill(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    TreeWindow& window = SharedWindow();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        if (!window.FillAll(store))
            return state.SkipWithError("fill failed");
        state.SetIterationTime(Since(start));
    }
    if (CountItems(*window.tree) != static_cast<size_t>(kNotes))
        state.SkipWithError("not every note in the tree");
}
BENCHMARK(TreeFill)->Name("TreeFill100k/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TreeFill)
    ->Name("TreeFill100kVsMemoryTree/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void TreeFillBaseline(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    for (auto _ : state)
        benchmark::DoNotOptimize(BareOrderedRead(store));
}
BENCHMARK(TreeFillBaseline)->Name("TreeFill100k/baseline")->Unit(benchmark::kMillisecond)->Iterations(5);

void TreeFillMemoryTimed(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        auto tree = std::make_unique<MemoryNotesTree>();
        if (!store.FillTree(*tree, 0, NotesTreeItem()) || tree->Size() != static_cast<size_t>(kNotes) + 1)
            return state.SkipWithError("fill failed");
        state.SetIterationTime(Since(start));
        tree.reset();
    }
}
BENCHMARK(TreeFillMemoryTimed)
    ->Name("TreeFill100kVsMemoryTree/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Filtering for a word that one note in a hundred holds; Markdown notes are
// searched as their source (plainText 0) or as their rendered text (1).
void TreeFilter(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    TreeWindow& window = SharedWindow();
    const bool plainText = state.range(0) != 0;
    const wxString needle = NoteSearch::Fold(BenchSupport::kRareWord, false);
    size_t items = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        if (!window.Rebuild(
                [&] {
                    return store.FillTreeForSearch(*window.tree, needle, false, plainText, 0,
                                                   NotesTreeItem());
                }))
            return state.SkipWithError("filter failed");
        state.SetIterationTime(Since(start));
        items = CountItems(*window.tree);
    }
    if (items == 0 || items >= static_cast<size_t>(kNotes))
        state.SkipWithError("the filter kept no note or every note");
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(TreeFilter)
    ->Name("TreeFilter100k/ours")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(TreeFilter)
    ->Name("TreeFilter100kMarkdownAsText/ours")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void SearchFloor(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    for (auto _ : state)
        benchmark::DoNotOptimize(BareInstrLowerScan(store, BenchSupport::kRareWord));
}
BENCHMARK(SearchFloor)->Name("TreeFilter100k/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SearchFloor)
    ->Name("TreeFilter100kMarkdownAsText/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SearchFloor)->Name("SearchAllNotes100k/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SearchFloor)->Name("SearchAllNotesNear100k/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);

// The main window's walk of "Search all notes" from the first note: names,
// then the notes near the start read one by one, then the rest in one pass.
// The items walked until the first match, or 0 when none matched.
size_t WalkToFirstMatch(CMyQMTreeCtrl& tree, MyDataProvider& store, const wxString& needle)
{
    constexpr size_t kProbedNotes = 512;
    constexpr size_t kProbedBytes = 4 << 20;
    NoteTextProbe probe(store, needle, false, false);
    size_t probed = 0;
    std::optional<std::unordered_set<int>> matches;
    size_t walked = 0;
    const wxTreeItemId start = tree.GetNextItemInTree(wxTreeItemId(), false);
    for (wxTreeItemId item = tree.GetNextItemInTree(start, true); item.IsOk();
         item = tree.GetNextItemInTree(item, true))
    {
        ++walked;
        const int id = tree.GetItemDataID(item);
        bool found = NoteSearch::Contains(tree.GetItemText(item), needle, false);
        if (!found && !matches && probed < kProbedNotes && probe.BytesRead() < kProbedBytes)
        {
            ++probed;
            found = probe.TextMatches(id);
        }
        else if (!found)
        {
            if (!matches)
                matches = NoteSearch::MatchingNotes(store, needle, NoteSearch::Options{false, false});
            found = matches && matches->count(id) > 0;
        }
        if (found)
            return walked;
        if (item == start)
            break;
    }
    return 0;
}

// "Search all notes" for a text no note holds, the longest search: the walk
// over every item of the full tree with one read of every note.
void SearchAllNotes(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    TreeWindow& window = SharedWindow();
    if (CountItems(*window.tree) != static_cast<size_t>(kNotes) && !window.FillAll(store))
        return state.SkipWithError("fill failed");
    const wxString needle =
        state.range(0) ? NoteSearch::Fold(BenchSupport::kRareWord, false) : wxString("no note holds this");
    size_t walked = 0;
    for (auto _ : state)
        walked = WalkToFirstMatch(*window.tree, store, needle);
    if ((walked == 0) != (state.range(0) == 0))
        return state.SkipWithError("the walk found the wrong thing");
    state.counters["walked"] = static_cast<double>(walked);
}
BENCHMARK(SearchAllNotes)
    ->Name("SearchAllNotes100k/ours")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// The next match a few notes away.
BENCHMARK(SearchAllNotes)
    ->Name("SearchAllNotesNear100k/ours")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Emptying the filled tree, as every rebuild does, with the pointer over it,
// against freeing the same notes' in-memory tree.
void TreeClear(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    TreeWindow& window = SharedWindow();
    for (auto _ : state)
    {
        if (!window.FillAll(store))
            return state.SkipWithError("fill failed");
        window.Hover();
        window.tree->Freeze();
        const Clock::time_point start = Clock::now();
        window.tree->DeleteAllItems();
        state.SetIterationTime(Since(start));
        window.tree->Thaw();
    }
}
BENCHMARK(TreeClear)
    ->Name("TreeClear100k/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void TreeClearBaseline(benchmark::State& state)
{
    MyDataProvider& store = Store(kNotes);
    for (auto _ : state)
    {
        auto tree = std::make_unique<MemoryNotesTree>();
        if (!store.FillTree(*tree, 0, NotesTreeItem()))
            return state.SkipWithError("fill failed");
        const Clock::time_point start = Clock::now();
        tree.reset();
        state.SetIterationTime(Since(start));
    }
}
BENCHMARK(TreeClearBaseline)
    ->Name("TreeClear100k/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Exit: the frame with its filled tree destroyed as at the program's exit,
// the pointer over the tree.
void TreeExit(benchmark::State& state)
{
    MyDataProvider& store = Store(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state)
    {
        auto window = std::make_unique<TreeWindow>();
        if (!window->FillAll(store))
            return state.SkipWithError("fill failed");
        window->Hover();
        Pump();
        const Clock::time_point start = Clock::now();
        window->DestroyFrame();
        const double took = Since(start);
        state.SetIterationTime(took);
        total += took;
    }
    state.counters["us_per_note"] =
        1e6 * total / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
}
BENCHMARK(TreeExit)
    ->Name("TreeExit100kVs1k/ours")
    ->Arg(kNotes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(TreeExit)
    ->Name("TreeExit100kVs1k/baseline")
    ->Arg(kFewNotes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
} // namespace

namespace
{
// One paint of the whole window with every branch unfolded and the last
// rows in view, 100,000 notes against 1,000: a paint draws the rows in the
// window, whatever the size of the tree.
void TreePaint(benchmark::State& state)
{
    MyDataProvider& store = Store(static_cast<int>(state.range(0)));
    auto window = std::make_unique<TreeWindow>();
    if (!window->FillAll(store))
        return state.SkipWithError("fill failed");
    CMyQMTreeCtrl& tree = *window->tree;
    tree.ExpandAll();
    wxTreeItemId last = tree.GetLastChild(tree.GetRootItem());
    while (tree.ItemHasChildren(last) && tree.GetLastChild(last).IsOk())
        last = tree.GetLastChild(last);
    tree.ScrollTo(last);
    Pump();
    int paints = 0;
    tree.Bind(wxEVT_PAINT,
              [&paints](wxPaintEvent& event)
              {
                  ++paints;
                  event.Skip();
              });
    for (auto _ : state)
    {
        const int before = paints;
        const Clock::time_point start = Clock::now();
        tree.Refresh();
        while (paints == before)
        {
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
        }
        state.SetIterationTime(Since(start));
    }
}
BENCHMARK(TreePaint)
    ->Name("TreePaint100kVs1k/ours")
    ->Arg(kNotes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(TreePaint)
    ->Name("TreePaint100kVs1k/baseline")
    ->Arg(kFewNotes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
} // namespace
