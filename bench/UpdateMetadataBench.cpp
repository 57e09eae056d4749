// Reading a full-size update metadata document (100 releases) with all its
// rules, against picojson's bare parse of the same bytes.
#include "update/AppUpdateMetadata.h"

#include <benchmark/benchmark.h>
#include <picojson.h>
#include <string>

namespace
{
// Builds the JSON text that both benchmarks parse. Each calls it once before its timed loop, so
// building it costs no measured time, and both report throughput over its length, so the two rates
// compare directly.
std::string LargeDocument()
{
    std::string releases;
    for (int i = 0; i < 100; ++i)
    {
        // The trailing index keeps the versions distinct although the digit before it repeats: 3
        // gives 4.83.3 and 13 gives 4.83.13, while entry 0 carries the 4.90 of the packages.
        const std::string version =
            i == 0 ? "4.90" : "4.8" + std::to_string(i % 10) + "." + std::to_string(i);
        releases += std::string(releases.empty() ? "" : ",") + "{\"version\":\"" + version +
                    "\",\"whats_new\":{\"en\":\"" + std::string(300, 'n') + "\",\"de\":\"" +
                    std::string(200, 'd') + "\"}}";
    }
    return "{\"packages\":{\"x64\":{\"version\":\"4.90\",\"installer\":{\"url\":\"https://quillmark.org/"
           "q.bin\","
           "\"size\":4096},\"portable\":{\"url\":\"https://quillmark.org/"
           "q.zip\",\"size\":2048}}},\"releases\":[" +
           releases + "]}";
}

void BM_ParseUpdateInfo(benchmark::State& state)
{
    const std::string doc = LargeDocument();
    for (auto _ : state)
    {
        // Fresh in each round, so no result carries over and its destruction is timed too, as with
        // the baseline's value.
        AppUpdate::UpdateInfo info;
        if (!AppUpdate::ParseUpdateInfo(doc, "de", info, "x64", L"quillmark.org"))
            state.SkipWithError("document refused");
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseUpdateInfo)->Name("UpdateMetadata100/ours");

void BM_Baseline_PicojsonParse(benchmark::State& state)
{
    const std::string doc = LargeDocument();
    for (auto _ : state)
    {
        picojson::value v;
        // The returned string is empty on success and holds the error text otherwise.
        const std::string err = picojson::parse(v, doc);
        benchmark::DoNotOptimize(v);
        if (!err.empty())
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Baseline_PicojsonParse)->Name("UpdateMetadata100/baseline");
} // namespace
