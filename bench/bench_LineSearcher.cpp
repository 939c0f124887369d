// Throughput of the line matcher on XML text without a hit, next to a plain
// memchr scan of the same bytes as the ceiling to compare with.
#include "platform/TextFile.h"
#include "search/match/LineSearcher.h"
#include "search/match/MatchKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

// Texts searched for, neither in the text: one with a byte the text hardly
// has, one of frequent letters that starts like a frequent tag, which keeps
// the candidate filter busy.
constexpr const char* kNeedles[] = {"Lieferscheinnummer", "rechnungsnummer"};

// Typical XML export lines: tags, attributes, numbers, German text.
std::string xmlText(std::size_t size, const char* lineEnd)
{
    static const char* const kNames[] = {"Müller GmbH &amp; Co. KG", "Schulze Bau AG", "Bäckerei Weiß",
                                         "Hoffmann Elektro e.K.", "Stadtwerke Nord"};
    static const char* const kCities[] = {"Hamburg", "München", "Köln", "Frankfurt am Main", "Leipzig"};
    std::mt19937 rng(1);
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + lineEnd + "<rechnungen>" + lineEnd;
    for (unsigned id = 10000; text.size() < size; ++id) {
        const unsigned r = rng();
        text += "  <rechnung id=\"" + std::to_string(id) + "\" datum=\"2023-" + std::to_string(1 + r % 12) + "-"
            + std::to_string(1 + r % 28) + "\" status=\"offen\">" + lineEnd;
        text += "    <kunde nr=\"" + std::to_string(r % 90000) + "\">" + kNames[r % 5] + "</kunde>" + lineEnd;
        text +=
            "    <ort plz=\"" + std::to_string(10000 + r % 89999) + "\">" + kCities[(r >> 8) % 5] + "</ort>" + lineEnd;
        text += "    <betrag waehrung=\"EUR\">" + std::to_string(r % 100000) + "." + std::to_string(10 + r % 90)
            + "</betrag>" + lineEnd;
        text += std::string("    <bemerkung>Zahlbar innerhalb von 30 Tagen ohne Abzug.</bemerkung>") + lineEnd;
        text += "  </rechnung>" + std::string(lineEnd);
    }
    text.resize(size);
    return text;
}

// Selects the kernel named by the benchmark's second argument; false when
// the processor lacks it (the run is then skipped).
bool selectKernel(benchmark::State& state)
{
    const auto kernel = static_cast<search::MatchKernel>(state.range(1));
    state.SetLabel(std::string(search::kernelName(kernel)) + " \"" + kNeedles[state.range(2)] + "\"");
    if (search::setMatchKernel(kernel))
        return true;
    state.SkipWithError("not offered by this processor");
    return false;
}

void feedAll(benchmark::State& state, const char* lineEnd)
{
    const std::string text = xmlText(static_cast<std::size_t>(state.range(0)), lineEnd);
    if (!selectKernel(state))
        return;
    search::LineSearcher searcher(kNeedles[state.range(2)]);
    for (auto _ : state) {
        searcher.reset();
        for (std::size_t at = 0; at < text.size(); at += platform::TextFile::kBlockSize) {
            const std::size_t n = std::min(platform::TextFile::kBlockSize, text.size() - at);
            benchmark::DoNotOptimize(searcher.feed(text.data() + at, n));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    search::setMatchKernel(search::bestMatchKernel());
}

void BM_Feed(benchmark::State& state)
{
    feedAll(state, "\n");
}

void BM_FeedCrLf(benchmark::State& state)
{
    feedAll(state, "\r\n");
}

void BM_FindBytes(benchmark::State& state)
{
    const std::string text = xmlText(static_cast<std::size_t>(state.range(0)), "\n");
    if (!selectKernel(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(search::findBytes(text, kNeedles[state.range(2)]));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    search::setMatchKernel(search::bestMatchKernel());
}

void BM_Memchr(benchmark::State& state)
{
    const std::string text = xmlText(static_cast<std::size_t>(state.range(0)), "\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One read block (fits the caches) and a file of several MiB.
constexpr int64_t kOneBlock = static_cast<int64_t>(platform::TextFile::kBlockSize);
constexpr int64_t kLargeFile = 16 << 20;

} // namespace

// Every kernel, best first, by size and needle.
void kernelArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bytes", "kernel", "needle"});
    for (const auto kernel : {search::MatchKernel::Avx512, search::MatchKernel::Avx2, search::MatchKernel::Sse2,
                              search::MatchKernel::Scalar}) {
        for (const int64_t bytes : {kOneBlock, kLargeFile}) {
            for (const int64_t needle : {0, 1})
                b->Args({bytes, static_cast<int64_t>(kernel), needle});
        }
    }
}

BENCHMARK(BM_Feed)->Apply(kernelArgs);
BENCHMARK(BM_FeedCrLf)->Apply(kernelArgs);
BENCHMARK(BM_FindBytes)->Apply(kernelArgs);
BENCHMARK(BM_Memchr)->Arg(kOneBlock)->Arg(kLargeFile);

BENCHMARK_MAIN();
