// The editor with large Markdown notes, word wrap on: Ctrl+End in a freshly
// opened 4 MB note against the same jump in a bare editor without wrap, and
// the idle work after opening a note (all of it, and its longest step) against
// a bare wrapping editor that wraps the whole note at once (and the first
// paint of the note in it). The counters show the full repaints of the editor
// while it works, and which kind of step was the longest. The memory of a
// 1 MB and a 4 MB note, resident and at its peak, once opened and wrapped (and
// once its preview is built), against a bare editor given the same text.
#include "NotePaneBenchSupport.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>
#include <gtk/gtk.h>
#include <malloc.h>
#include <string>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

namespace
{
using namespace NotePaneBench;

struct Paints
{
    explicit Paints(wxStyledTextCtrl* editor) : m_editor(editor)
    {
        editor->Bind(wxEVT_PAINT, &Paints::OnPaint, this);
    }
    ~Paints() { m_editor->Unbind(wxEVT_PAINT, &Paints::OnPaint, this); }
    void OnPaint(wxPaintEvent& event)
    {
        ++all;
        const wxSize box = m_editor->GetUpdateRegion().GetBox().GetSize();
        const wxSize client = m_editor->GetClientSize();
        if (box.x >= client.x && box.y >= client.y)
            ++full;
        event.Skip();
    }
    wxStyledTextCtrl* m_editor;
    long all = 0, full = 0;
};

// Every dispatch of the event loop and every idle round of the editor timed
// alone, the longest kept: the longest a key waits. wx's own idle source
// would run idle rounds back to back while no event is pending; here the
// editor gets them one by one.
struct Steps
{
    explicit Steps(wxWindow* editor = nullptr) : m_editor(editor) {}
    // Kinds of step: a GTK dispatch (events and paints), wx's pending
    // events, an idle round of the editor.
    enum Kind
    {
        Dispatch,
        Pending,
        Idle,
        Kinds
    };
    template <typename Work> void Timed(Work&& work, Kind kind = Pending)
    {
        const auto start = Clock::now();
        work();
        const double step = Since(start);
        longest = std::max(longest, step);
        longestOf[kind] = std::max(longestOf[kind], step);
        total += step;
        ++count;
    }
    // One round of the loop; false once nothing is pending and the editor
    // asks for no more idle time.
    bool Round()
    {
        wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
        while (gtk_events_pending())
            Timed([] { gtk_main_iteration_do(FALSE); }, Dispatch);
        Timed([] { wxTheApp->ProcessPendingEvents(); }, Pending);
        bool more = false;
        if (m_editor)
            Timed(
                [this, &more]
                {
                    wxIdleEvent idle;
                    m_editor->ProcessWindowEvent(idle);
                    more = idle.MoreRequested();
                },
                Idle);
        wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
        return more || gtk_events_pending() || wxTheApp->HasPendingEvents();
    }
    wxWindow* m_editor;
    double longest = 0, total = 0;
    double longestOf[Kinds] = {};
    long count = 0;
};

void PressCtrlEnd(wxStyledTextCtrl* editor)
{
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_END;
    key.m_controlDown = true;
    key.SetEventObject(editor);
    editor->ProcessWindowEvent(key);
}

bool EndShown(wxStyledTextCtrl* editor)
{
    const int end = editor->GetLength();
    if (editor->GetCurrentPos() != end)
        return false;
    const wxPoint caret = editor->PointFromPosition(end);
    return caret.y >= 0 && caret.y + editor->TextHeight(0) <= editor->GetClientSize().y &&
           editor->GetFirstVisibleLine() + editor->LinesOnScreen() >=
               editor->VisibleFromDocLine(editor->GetLineCount() - 1) + 1;
}

// The paints of a freshly opened note, without any idle time for the windows
// (the loop runs wx's idle source too).
void ShowOpened()
{
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    for (int i = 0; i < 3; ++i)
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
}

void WaitIdle(wxWindow* editor = nullptr)
{
    Steps steps(editor);
    while (steps.Round())
    {
    }
}

void JumpToEndOurs(benchmark::State& state)
{
    PaneWindow window;
    wxStyledTextCtrl* editor = window.pane->GetEditor();
    Steps steps;
    long fullPaints = 0;
    for (auto _ : state)
    {
        window.pane->SetNoteText("x", 0, false, true, -1, false);
        WaitIdle();
        window.pane->SetNoteText(Note(4), 0, true, true, -1, false);
        editor->SetFocus();
        ShowOpened();
        Paints paints(editor);
        steps = Steps(editor);
        steps.Timed([editor] { PressCtrlEnd(editor); });
        while (!EndShown(editor) || paints.all == 0)
            steps.Round();
        state.SetIterationTime(steps.longest);
        fullPaints = paints.full;
    }
    state.counters["longest_step_ms"] = steps.longest * 1000;
    state.counters["until_shown_ms"] = steps.total * 1000;
    state.counters["full_paints"] = static_cast<double>(fullPaints);
    WaitIdle();
}

struct BareEditor
{
    explicit BareEditor(bool wrap)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bare editor", wxPoint(0, 0), wxSize(900, 700));
        editor = new wxStyledTextCtrl(frame, wxID_ANY);
        editor->SetCodePage(wxSTC_CP_UTF8);
        editor->SetLexer(wxSTC_LEX_MARKDOWN);
        editor->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(10)));
        editor->StyleClearAll();
        editor->SetMarginWidth(1, 0);
        editor->SetWrapMode(wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
        frame->Show();
        WaitIdle();
    }
    ~BareEditor()
    {
        delete frame;
        WaitIdle();
    }
    void Open(const wxString& text)
    {
        editor->SetText("x");
        WaitIdle();
        editor->SetText(text);
        editor->SetFocus();
        ShowOpened();
    }
    wxFrame* frame = nullptr;
    wxStyledTextCtrl* editor = nullptr;
};

// The floor of the jump: the same key in a bare editor that does not wrap.
void JumpToEndBare(benchmark::State& state)
{
    BareEditor bare(false);
    for (auto _ : state)
    {
        bare.Open(Note(4));
        Steps steps(bare.editor);
        steps.Timed([&bare] { PressCtrlEnd(bare.editor); });
        while (!EndShown(bare.editor))
            steps.Round();
        state.SetIterationTime(steps.longest);
    }
}

// Opening a note, then the event loop until the editor has nothing left to do;
// the load itself is a counter of its own.
void IdleAfterOpenOurs(benchmark::State& state, size_t megabytes, bool longest)
{
    PaneWindow window;
    wxStyledTextCtrl* editor = window.pane->GetEditor();
    Steps steps;
    long fullPaints = 0, paintsAll = 0;
    double load = 0;
    for (auto _ : state)
    {
        window.pane->SetNoteText("x", 0, false, true, -1, false);
        WaitIdle();
        Paints paints(editor);
        steps = Steps(editor);
        const auto start = Clock::now();
        window.pane->SetNoteText(Note(megabytes), 0, true, true, -1, false);
        load = Since(start);
        while (steps.Round())
        {
        }
        state.SetIterationTime(longest ? steps.longest : steps.total);
        fullPaints = paints.full;
        paintsAll = paints.all;
    }
    state.counters["longest_step_ms"] = steps.longest * 1000;
    state.counters["longest_dispatch_ms"] = steps.longestOf[Steps::Dispatch] * 1000;
    state.counters["longest_pending_ms"] = steps.longestOf[Steps::Pending] * 1000;
    state.counters["longest_idle_ms"] = steps.longestOf[Steps::Idle] * 1000;
    state.counters["total_ms"] = steps.total * 1000;
    state.counters["load_ms"] = load * 1000;
    state.counters["steps"] = static_cast<double>(steps.count);
    state.counters["paints"] = static_cast<double>(paintsAll);
    state.counters["full_paints"] = static_cast<double>(fullPaints);
    state.counters["display_lines"] = editor->VisibleFromDocLine(editor->GetLineCount() - 1) + 1;
}

// The floor of the idle work: a bare wrapping editor wraps the whole note at
// once (its Ctrl+End wraps every line before it moves).
void WrapAllBare(benchmark::State& state, size_t megabytes)
{
    BareEditor bare(true);
    for (auto _ : state)
    {
        bare.Open(Note(megabytes));
        const auto start = Clock::now();
        PressCtrlEnd(bare.editor);
        state.SetIterationTime(Since(start));
    }
    state.counters["display_lines"] = bare.editor->VisibleFromDocLine(bare.editor->GetLineCount() - 1) + 1;
}

// The floor of one step: the first paint of the freshly opened note in the
// bare wrapping editor, which lays out and wraps the lines in sight as ours
// must (a counter: a repaint of a view already laid out).
void PaintBare(benchmark::State& state)
{
    BareEditor bare(true);
    double repaint = 0;
    for (auto _ : state)
    {
        bare.editor->SetText("x");
        ShowOpened();
        bare.editor->SetText(Note(4));
        bare.editor->Refresh(false);
        auto start = Clock::now();
        bare.editor->Update();
        ShowOpened();
        state.SetIterationTime(Since(start));
        bare.editor->Refresh(false);
        start = Clock::now();
        bare.editor->Update();
        ShowOpened();
        repaint = Since(start);
    }
    state.counters["repaint_ms"] = repaint * 1000;
}

// VmRSS and VmHWM of this process in MB.
struct Memory
{
    double resident = 0, peak = 0;
};

Memory ReadMemory()
{
    Memory memory;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        const auto kb = [&line] { return std::stod(line.substr(line.find(':') + 1)) / 1024; };
        if (line.rfind("VmRSS:", 0) == 0)
            memory.resident = kb();
        else if (line.rfind("VmHWM:", 0) == 0)
            memory.peak = kb();
    }
    return memory;
}

// Freed memory back to the system and the peak set to what is resident now.
Memory MemoryBefore()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return ReadMemory();
}

// The growth resident and at its peak, and what stays once freed memory
// went back to the system.
struct Growth
{
    double resident = 0, peak = 0, live = 0;
};

Growth MeasureGrowth(const Memory& before)
{
    const Memory after = ReadMemory();
    malloc_trim(0);
    return {after.resident - before.resident, after.peak - before.resident,
            ReadMemory().resident - before.resident};
}

void ReportMemory(benchmark::State& state, const char* what, const Growth& growth)
{
    state.counters[std::string(what) + "_mb"] = growth.resident;
    state.counters[std::string(what) + "_peak_mb"] = growth.peak;
    state.counters[std::string(what) + "_live_mb"] = growth.live;
}

void MemoryOurs(benchmark::State& state, size_t megabytes)
{
    const wxString& note = Note(megabytes);
    PaneWindow window;
    NotePane* pane = window.pane;
    wxStyledTextCtrl* editor = pane->GetEditor();
    pane->SetNoteText("x", 0, true, true, -1, true);
    pane->SetNoteText("x", 0, true, true, -1, false);
    WaitIdle(editor);
    const Memory before = MemoryBefore();
    Growth opened, previewed;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        pane->SetNoteText(note, 0, true, true, -1, false);
        WaitIdle(editor);
        state.SetIterationTime(Since(start));
        // The editor gives freed memory back a moment after the wrap.
        const auto settle = Clock::now();
        while (Since(settle) < 0.5)
            Pump();
        opened = MeasureGrowth(before);
        pane->SetPreviewMode(true);
        MarkdownPreview* preview = pane->GetPreview();
        while (preview && preview->IsBuilding())
        {
            Pump();
            wxIdleEvent idle;
            preview->ProcessWindowEvent(idle);
        }
        WaitIdle(editor);
        previewed = MeasureGrowth(before);
    }
    ReportMemory(state, "opened", opened);
    ReportMemory(state, "preview", previewed);
    state.counters["resident_mb"] = ReadMemory().resident;
    pane->SetNoteText("x", 0, true, true, -1, false);
    WaitIdle(editor);
}

void MemoryBare(benchmark::State& state, size_t megabytes)
{
    const wxString& note = Note(megabytes);
    BareEditor bare(true);
    const Memory before = MemoryBefore();
    Growth opened;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        bare.editor->SetText(note);
        PressCtrlEnd(bare.editor);
        WaitIdle(bare.editor);
        state.SetIterationTime(Since(start));
        opened = MeasureGrowth(before);
    }
    ReportMemory(state, "opened", opened);
}

// Timed by the pair itself, in milliseconds, over a fixed count of runs.
template <int runs> void TimedMs(benchmark::internal::Benchmark* pair)
{
    pair->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs);
}
} // namespace

BENCHMARK(JumpToEndOurs)->Name("EditorJumpToEnd4MB/ours")->Apply(TimedMs<2>);
BENCHMARK(JumpToEndBare)->Name("EditorJumpToEnd4MB/baseline")->Apply(TimedMs<2>);
BENCHMARK_CAPTURE(IdleAfterOpenOurs, ours, 1, false)->Name("EditorIdleAfterOpen1MB/ours")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(WrapAllBare, baseline, 1)->Name("EditorIdleAfterOpen1MB/baseline")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(IdleAfterOpenOurs, ours, 4, false)->Name("EditorIdleAfterOpen4MB/ours")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(WrapAllBare, baseline, 4)->Name("EditorIdleAfterOpen4MB/baseline")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(IdleAfterOpenOurs, ours, 4, true)->Name("EditorIdleLongestStep4MB/ours")->Apply(TimedMs<1>);
BENCHMARK(PaintBare)->Name("EditorIdleLongestStep4MB/baseline")->Apply(TimedMs<5>);
// Not a pair: the time column is the open and the wrap, the counters are the
// memory.
BENCHMARK_CAPTURE(MemoryOurs, ours, 1)->Name("EditorMemory1MB")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(MemoryBare, baseline, 1)->Name("EditorMemory1MBBareEditor")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(MemoryOurs, ours, 4)->Name("EditorMemory4MB")->Apply(TimedMs<1>);
BENCHMARK_CAPTURE(MemoryBare, baseline, 4)->Name("EditorMemory4MBBareEditor")->Apply(TimedMs<1>);
