// Entry point of the windowed benchmarks: a wx application without a main
// loop of its own, on the X display of DISPLAY (run it under xvfb-run).
#include "BenchReporter.h"

#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    setenv("NO_AT_BRIDGE", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv))
        return 2;
    wxInitAllImageHandlers();
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
