// Recolouring an icon's SVG text against a bare single find-and-replace of the
// same text, and a cache lookup against a bare std::map lookup.
#include "appearance/FluentIconResources.h"

#include <benchmark/benchmark.h>
#include <map>

namespace
{
// Loaded on the first call and kept, so later iterations time the recolouring and not the resource
// loading.
const std::string& SampleSvg()
{
    static const std::string svg = FluentIcons::LoadResource("FLUENT_SETTINGS_24_REGULAR");
    return svg;
}

void BM_RecolourSvg(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The benchmark below makes the same copy inside its loop, so its cost is in both times.
        std::string svg = SampleSvg();
        benchmark::DoNotOptimize(FluentIcons::RecolourSvg(svg, 0x1B, 0x1B, 0x1B, 255));
    }
}
BENCHMARK(BM_RecolourSvg);

void BM_RecolourSvg_BaselineReplace(benchmark::State& state)
{
    const std::string fill = FluentIcons::FormatSvgFill(0x1B, 0x1B, 0x1B, 255);
    for (auto _ : state)
    {
        std::string svg = SampleSvg();
        const size_t at = svg.find("<path");
        // Five is the length of "<path", so the fill becomes the first attribute of the first path
        // element.
        svg.insert(at + 5, " " + fill);
        benchmark::DoNotOptimize(svg);
    }
}
BENCHMARK(BM_RecolourSvg_BaselineReplace);

void BM_IconCacheFind(benchmark::State& state)
{
    FluentIcons::BoundedIconCache<int> cache;
    for (int i = 0; i < 200; ++i)
        cache.Insert({i % 91, FluentIcons::PackColour(i, 1, 2, 255), 16, 16}, i);
    // Equals the key inserted at i = 50. At i = 141 the first field is 50 again (141 % 91), but
    // the colour differs.
    const FluentIcons::IconCacheKey key{50, FluentIcons::PackColour(50, 1, 2, 255), 16, 16};
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Find(key));
}
BENCHMARK(BM_IconCacheFind);

void BM_IconCacheFind_BaselineMap(benchmark::State& state)
{
    std::map<FluentIcons::IconCacheKey, int> map;
    // The same 200 keys and the same lookup as for the cache, so the two times differ by the
    // container alone.
    for (int i = 0; i < 200; ++i)
        map[{i % 91, FluentIcons::PackColour(i, 1, 2, 255), 16, 16}] = i;
    const FluentIcons::IconCacheKey key{50, FluentIcons::PackColour(50, 1, 2, 255), 16, 16};
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_IconCacheFind_BaselineMap);
} // namespace
