#pragma once

// The one start of every benchmark: folders of its own (HOME, the XDG folders and the
// user data folder, set before any shared path is first used), the offscreen platform
// unless another is asked for, and the application object the measured code needs.
#include "TestSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace quillmere::bench {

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
