// Runs every benchmark and then prints, for each pair named "<Group>/ours" and
// "<Group>/baseline", the ratio of their real times.
#include "BenchReporter.h"

#include <benchmark/benchmark.h>
#include <clocale>
#include <wx/init.h>

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    wxInitializer init;
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
