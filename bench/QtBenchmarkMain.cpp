// The main of the benchmarks that need a Qt application: offscreen unless
// the caller chose a platform (or, with QX_BENCH_USES_DISPLAY, has a display).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    bool chosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
#ifdef QX_BENCH_USES_DISPLAY
    chosen = chosen || std::getenv("DISPLAY") != nullptr;
#endif
    if (!chosen)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
