#pragma once

// The one start of every benchmark: folders of its own (HOME, the XDG folders and the
// user data folder, set before any shared path is first used), the offscreen platform
// unless another is asked for, and the application object the measured code needs.
#include "TestSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace quillmere::bench {

// The middle of a set of figures (0 for none): what a benchmark on a shared machine reports.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template<typename Application = QCoreApplication>
int runBenchmarks(int argc, char **argv)
{
    testing::isolateEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillmere::bench

#define QUILLMERE_BENCHMARK_MAIN(Application)                                                                          \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return quillmere::bench::runBenchmarks<Application>(argc, argv);                                               \
    }
