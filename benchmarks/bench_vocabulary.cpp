// Reading, normalising and writing a large personal vocabulary.
#include "VocabularyBenchmarkData.h"
#include "vocabulary/VocabularyNormalization.h"

#include <benchmark/benchmark.h>

using namespace quillmere;

namespace {

const QByteArray &largeBytes()
{
    // Built on first call and kept, so generating and serializing the vocabulary is never inside a
    // timed loop.
    static const QByteArray bytes = serializeVocabularyDocument(largeVocabulary(10'000, 1'000));
    return bytes;
}

void BM_DecodeAndNormalize(benchmark::State &state)
{
    for (auto _ : state) {
        auto document = decodeVocabularyDocument(largeBytes());
        normalizeVocabularyDocument(*document);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_DecodeAndNormalize)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeVocabularyDocument(largeBytes()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Normalize(benchmark::State &state)
{
    // Decoded once; each iteration copies it, so normalizing always starts from the unnormalized
    // document, and the copy is timed with it.
    const auto decoded = *decodeVocabularyDocument(largeBytes());
    for (auto _ : state) {
        auto document = decoded;
        normalizeVocabularyDocument(document);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State &state)
{
    // Normalized before the loop, so only serializing an already normalized document is timed.
    auto document = *decodeVocabularyDocument(largeBytes());
    normalizeVocabularyDocument(document);
    for (auto _ : state)
        benchmark::DoNotOptimize(serializeVocabularyDocument(document));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Hostile sizes: 100,000 dismissed corrections and one entry with 10,000 evidence ids.
void BM_NormalizeHugeLists(benchmark::State &state)
{
    VocabularyDocument document;
    for (int i = 0; i < 100'000; ++i)
        document.dismissedCorrections.append(QStringLiteral("heard %1\u001fword").arg(i % 70'000));
    VocabularyEntry entry = defaultVocabularyEntry();
    entry.source = QStringLiteral("observed");
    entry.replacementWord = QStringLiteral("Word");
    for (int i = 0; i < 10'000; ++i) {
        entry.evidenceIds.append(QStringLiteral("ev%1").arg(i));
        entry.contextTerms.append(QStringLiteral("a''b %1").arg(i));
    }
    document.entries.append(entry);
    for (auto _ : state) {
        // Copied each time, as normalizing in place would leave later iterations nothing to do.
        auto copy = document;
        normalizeVocabularyDocument(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_NormalizeHugeLists)->Unit(benchmark::kMillisecond);

} // namespace

// Unlike the Qt benchmarks, this uses the plain library main with no application object.
BENCHMARK_MAIN();
