// The print preview of a 4 MB note, Markdown and plain: the longest stall of
// the GUI thread until the preview has paginated (a 2 ms GLib heartbeat
// measures the longest time the main context was not run), against the
// framework's own printout of the same page, which paginates in one call;
// and the time closing the preview takes.
#include "NotePaneBenchSupport.h"
#include "markdown/MarkdownHtml.h"
#include "ui/printing/NotePrinting.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/htmprint.h>
#include <wx/print.h>
#include <wx/prntbase.h>

namespace
{
using namespace NotePaneBench;

// Keeps the longest gap between two runs of a GLib timeout on the main context. The timeout holds
// this object's address, so the object must stay where it was built, and the destructor removes
// the source so that Beat is not called on a dead object.
struct Heartbeat
{
    // While the loop is idle the gaps stay near 0.002 s; a call that holds the thread for 0.3 s
    // makes the next Beat record about 0.3.
    Heartbeat() : last(Clock::now()) { source = g_timeout_add(2, &Heartbeat::Beat, this); }
    ~Heartbeat() { g_source_remove(source); }
    static gboolean Beat(gpointer data)
    {
        auto* self = static_cast<Heartbeat*>(data);
        const auto now = Clock::now();
        self->longest = std::max(self->longest, std::chrono::duration<double>(now - self->last).count());
        self->last = now;
        return G_SOURCE_CONTINUE;
    }
    guint source = 0;
    Clock::time_point last;
    double longest = 0;
};

wxFont NoteFont()
{
    return wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
}

// Searches from the newest top-level window backwards and passes over frames already being
// deleted, so a preview that was just closed is not found again.
wxPreviewFrame* OpenPreview()
{
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(node->GetData()); frame && !frame->IsBeingDeleted())
            return frame;
    return nullptr;
}

// Unlike OpenPreview this also counts frames that are being deleted, which is what waiting for
// their real end needs.
bool AnyPreviewFrame()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxPreviewFrame*>(window))
            return true;
    return false;
}

// Pumps until the open preview has paginated; its page count. The longest
// stall until then is taken from beat, the stall of closing the preview after.
int PagesOnceReady(Heartbeat& beat, double& longest, double& closing)
{
    const auto start = Clock::now();
    // The limit is in seconds. When it runs out the result is -1, and longest and closing keep the
    // values the caller had in them.
    while (Since(start) < 300)
    {
        Pump();
        wxPreviewFrame* frame = OpenPreview();
        if (!frame)
            continue;
        // The preview object is reached through the frame's control bar. A maximum of one page is
        // taken as not yet paginated, so a note has to fill at least two pages to be recognised as
        // ready.
        for (wxWindow* child : frame->GetChildren())
            if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child))
                if (wxPrintPreviewBase* preview = bar->GetPrintPreview();
                    preview && preview->GetMaxPage() > 1)
                {
                    const int pages = preview->GetMaxPage();
                    // Read before Close, so that the work of closing does not count as a stall of
                    // pagination.
                    longest = beat.longest;
                    // A second start, for the closing alone; it hides the outer one, which
                    // measures the time limit.
                    const auto start = Clock::now();
                    frame->Close(true);
                    // Gone, not only scheduled for deletion: the parent on the
                    // caller's stack must outlive it.
                    while (AnyPreviewFrame())
                        Pump();
                    closing = Since(start);
                    return pages;
                }
    }
    return -1;
}

wxString MarkdownPage(const wxString& note)
{
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, wxColour("#174889"), *wxBLACK};
    wxString html;
    // A page that can't be rendered ends the program, as timing an empty page would give a
    // meaningless figure.
    if (!MarkdownHtml::RenderPage(note, colours, html))
        std::abort();
    return html;
}

// Opens one preview per iteration, by the program's own printing or by the framework's classes,
// and lets PagesOnceReady wait for it and close it. The parent is declared outside the loop and so
// outlives each NotePrinting and each preview.
void Preview(benchmark::State& state, bool markdown, bool framework)
{
    wxFrame parent(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(600, 400));
    parent.Show();
    wxTheApp->SetTopWindow(&parent);
    Pump();
    const wxString& note = Note(4);
    double longest = 0, total = 0, closing = 0;
    int pages = 0;
    for (auto _ : state)
    {
        NotePrinting printing("Bench", &parent);
        const auto start = Clock::now();
        // Started before the page is rendered and the preview built, so a stall in either of them
        // is counted too.
        Heartbeat beat;
        if (framework)
        {
            const wxString page = markdown ? MarkdownPage(note) : PlainTextToHtml(note);
            auto make = [&]
            {
                auto* printout = new wxHtmlPrintout("Bench");
                printout->SetStandardFonts(NoteFont().GetPointSize(), NoteFont().GetFaceName(), "Monospace");
                printout->SetMargins(*printing.GetPageSetupData());
                printout->SetHtmlText(page, wxEmptyString, true);
                return printout;
            };
            wxPrintDialogData data(*printing.GetPrintData());
            // The preview takes ownership of both printouts, one to show and one to print from the
            // preview, so they must be two separate objects.
            auto* preview = new wxPrintPreview(make(), make(), &data);
            auto* frame = new wxPreviewFrame(preview, &parent, "Preview", wxPoint(0, 0), wxSize(600, 800));
            frame->Initialize();
            frame->Show();
        }
        else if (markdown)
            printing.PrintMarkdown(note, {}, {}, NoteFont(), true);
        else
            printing.PrintPlainText(note, NoteFont(), true);
        pages = PagesOnceReady(beat, longest, closing);
        // Taken after the preview is gone, so the total includes the closing time.
        total = Since(start);
        // The reported time is the longest stall in seconds, not the length of the iteration.
        state.SetIterationTime(longest);
    }
    // The parent dies on return, so the application must not keep pointing to it.
    wxTheApp->SetTopWindow(nullptr);
    state.counters["longest_stall_ms"] = longest * 1000;
    state.counters["total_s"] = total;
    state.counters["closing_ms"] = closing * 1000;
    state.counters["pages"] = pages;
}
} // namespace

BENCHMARK_CAPTURE(Preview, ours, true, false)
    ->Name("PrintPreviewStall4MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Preview, baseline, true, true)
    ->Name("PrintPreviewStall4MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Preview, ours, false, false)
    ->Name("PrintPreviewStallPlain4MB/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Preview, baseline, false, true)
    ->Name("PrintPreviewStallPlain4MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
