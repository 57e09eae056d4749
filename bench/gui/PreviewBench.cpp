// Large Markdown notes in the real note pane against a bare wxHtmlWindow of
// the same size given the same page with SetPage on the same thread: the
// preview's page of a 1 MB and a 4 MB note, the switch of a 4 MB note to its
// preview with the page built in parts (the longest step of the GUI thread,
// and all of them, the rendering of the note included), and the editor
// loading a 4 MB note with the longest step of the event loop while it wraps
// lines.
#include "NotePaneBenchSupport.h"
#include "markdown/MarkdownHtml.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"
#include "ui/notepane/PreviewHtmlParser.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <gtk/gtk.h>
#include <map>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/stc/stc.h>

namespace
{
using namespace NotePaneBench;

wxString PageOf(const wxString& note)
{
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, *wxBLUE, *wxRED};
    const MarkdownHtml::RenderOptions options;
    wxString html;
    if (!MarkdownHtml::RenderPage(note, colours, html, nullptr, nullptr, &options))
        std::abort();
    return html;
}

// The preview's page: parse and layout of the HTML in the real window.
void PreviewPage(benchmark::State& state, size_t megabytes, bool cache)
{
    PaneWindow window;
    window.pane->SetNoteText("x", 0, true, true, -1, true);
    MarkdownPreview* preview = window.pane->GetPreview();
    if (!preview)
        std::abort();
    auto* parser = dynamic_cast<PreviewHtmlParser*>(preview->GetParser());
    if (!parser)
        std::abort();
    parser->SetExtentCache(cache);
    const wxString html = PageOf(Note(megabytes));
    for (auto _ : state)
    {
        const auto start = Clock::now();
        preview->SetPage(html);
        state.SetIterationTime(Since(start));
    }
    state.counters["real_measures"] = static_cast<double>(parser->GetLastRealMeasureCount());
    parser->SetExtentCache(true);
}

// The floor: the same page in a bare wxHtmlWindow as large as the preview.
void BareHtmlPage(benchmark::State& state, size_t megabytes)
{
    wxSize size;
    {
        PaneWindow window;
        window.pane->SetNoteText("x", 0, true, true, -1, true);
        if (!window.pane->GetPreview())
            std::abort();
        size = window.pane->GetPreview()->GetSize();
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare page", wxPoint(0, 0), wxSize(900, 700));
    auto* html = new wxHtmlWindow(frame, wxID_ANY, wxDefaultPosition, size);
    frame->Show();
    for (int i = 0; i < 3; ++i)
        Pump();
    html->SetSize(size);
    const wxString page = PageOf(Note(megabytes));
    for (auto _ : state)
    {
        html->SetPage("<html><body></body></html>");
        Pump();
        const auto start = Clock::now();
        html->SetPage(page);
        state.SetIterationTime(Since(start));
    }
    delete frame;
    Pump();
}

// The switch of a 4 MB note to its preview, as Ctrl+Tab does it, then the
// idle steps that build the rest of the page, with the window's events and
// paints dispatched between them. Idle events reach the preview only from
// here, so that each step is timed alone; the longest of all steps is the
// longest a key waits.
void PreviewBuild(benchmark::State& state, bool longest)
{
    PaneWindow window;
    window.pane->SetNoteText(Note(4), 0, true, true, -1, false);
    while (wxTheApp->ProcessIdle() || gtk_events_pending())
        Pump();
    double longestStep = 0, total = 0;
    long steps = 0;
    for (auto _ : state)
    {
        window.pane->SetPreviewMode(false);
        Pump();
        wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
        longestStep = total = 0;
        steps = 0;
        auto timed = [&](auto&& work)
        {
            const auto start = Clock::now();
            work();
            const double step = Since(start);
            longestStep = std::max(longestStep, step);
            total += step;
            ++steps;
        };
        timed([&] { window.pane->SetPreviewMode(true); });
        MarkdownPreview* preview = window.pane->GetPreview();
        if (!preview || !preview->IsBuilding())
            std::abort();
        while (preview->IsBuilding())
        {
            while (gtk_events_pending())
                timed([] { gtk_main_iteration_do(FALSE); });
            timed(
                [preview]
                {
                    wxIdleEvent idle;
                    preview->ProcessWindowEvent(idle);
                });
        }
        wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
        state.SetIterationTime(longest ? longestStep : total);
    }
    state.counters["longest_step_ms"] = longestStep * 1000;
    state.counters["total_ms"] = total * 1000;
    state.counters["steps"] = static_cast<double>(steps);
}

// The editor's load of a 4 MB note, then the event loop until Scintilla has
// wrapped every line (it wraps in chunks on idle time, which wx runs as a GTK
// idle source while more is asked for). The longest single dispatch is the
// longest a key waits; the display line count shows the wrapping finished.
void EditorLoad(benchmark::State& state)
{
    PaneWindow window;
    const wxString& note = Note(4);
    double longestDispatch = 0, load = 0;
    long dispatches = 0;
    for (auto _ : state)
    {
        window.pane->SetNoteText("x", 0, false, true, -1, false);
        Pump();
        const auto start = Clock::now();
        window.pane->SetNoteText(note, 0, true, true, -1, false);
        load = Since(start);
        longestDispatch = 0;
        dispatches = 0;
        do
        {
            while (gtk_events_pending())
            {
                const auto step = Clock::now();
                gtk_main_iteration_do(FALSE);
                longestDispatch = std::max(longestDispatch, Since(step));
                ++dispatches;
            }
            wxTheApp->ProcessPendingEvents();
        } while (wxTheApp->ProcessIdle() || gtk_events_pending());
        state.SetIterationTime(Since(start));
    }
    wxStyledTextCtrl* editor = window.pane->GetEditor();
    state.counters["load_s"] = load;
    state.counters["longest_dispatch_s"] = longestDispatch;
    state.counters["dispatches"] = static_cast<double>(dispatches);
    state.counters["doc_lines"] = editor->GetLineCount();
    state.counters["display_lines"] = editor->VisibleFromDocLine(editor->GetLineCount() - 1);
}
} // namespace

BENCHMARK_CAPTURE(PreviewPage, ours, 1, true)
    ->Name("PreviewPage1MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BareHtmlPage, baseline, 1)
    ->Name("PreviewPage1MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(PreviewPage, ours, 4, true)
    ->Name("PreviewPage4MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BareHtmlPage, baseline, 4)
    ->Name("PreviewPage4MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The page in parts: the longest single step, and all steps, against the
// bare window's one SetPage of the whole page.
BENCHMARK_CAPTURE(PreviewBuild, ours, true)
    ->Name("PreviewLongestStep4MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BareHtmlPage, baseline, 4)
    ->Name("PreviewLongestStep4MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(PreviewBuild, ours, false)
    ->Name("PreviewInParts4MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BareHtmlPage, baseline, 4)
    ->Name("PreviewInParts4MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// Without the extent cache, as the framework measures on its own.
BENCHMARK_CAPTURE(PreviewPage, uncached, 4, false)
    ->Name("PreviewPage4MBUncached")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(EditorLoad)->Name("EditorLoad4MB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
