// A brightness drag over a colour prescan of an A4 page at 100 dpi in the
// data source's window: a slider step every 16 ms for a second, then the
// preview that follows a second after the last step.  A 2 ms heartbeat on
// the GUI thread measures how long the window stops answering; the filter
// runs on its worker over a proxy of the preview's size.  Counters: the
// longest gap between heartbeats, the filter runs, and the time from the
// last step to the new preview.  Run under Xvfb (or offscreen, the default).
#include "AccessFunctions.h"
#include "BasicSettings.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "SimulatedSource.h"
#include "frame/Img.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWidth = 827; // A4 at 100 dpi
constexpr int kHeight = 1169;

void BM_PreviewFollowsABrightnessDrag(benchmark::State& state) {
    qxds::ui::SimulatedSource source(QXDS_RESOURCES_DIR);
    if (!source.isOpen()) {
        state.SkipWithError("the data source does not open");
        return;
    }
    ComKelvarDevicesQxT72QXUIController controller;
    controller.setupMainUIWithParam(source.windowParameters(), false);
    controller.mainWindow()->show();
    // A colour page, as the prescan of a colour scan.
    SetCapSIntValue(controller.settings(), ICAP_PIXELTYPE, 2);
    controller.basicSettings().updateColorModeControls();
    Kdi::Rasto::CImg prescan;
    prescan.createImg(kWidth, kHeight, 8, 3, 0, 100, 100);
    Kdi::tagIMAGEINFO* rec = prescan;
    for (int32_t y = 0; y < rec->lHeight; ++y) {
        for (int32_t x = 0; x < rec->lSync; ++x)
            rec->pImg[static_cast<size_t>(y) * rec->lSync + x] = static_cast<uint8_t>((x ^ y) & 0xff);
    }
    controller.setScanImage(prescan, 100, false);
    qxds::ui::CPaletteSet& palettes = *controller.palettes();
    palettes.waitForPreview();
    auto* slider = qobject_cast<QSlider*>(qx::ui::itemInViewFromTag(controller.currentView(), 202));

    double longest = 0, follow = 0;
    int runs = 0;
    for (auto _ : state) {
        const int before = palettes.previewRefreshCount();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        heartbeat.start(2);
        int step = 0;
        QTimer drag;
        QObject::connect(&drag, &QTimer::timeout, [&] {
            slider->setValue(100 + (step * 3) % 100);
            if (++step == 60)
                drag.stop();
        });
        drag.start(16);
        qint64 lastStep = 0;
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (drag.isActive())
                lastStep = clock.nsecsElapsed();
            else if (palettes.previewRefreshCount() > before && !palettes.previewRefreshRunning())
                loop.quit();
            if (clock.elapsed() > 10000)
                loop.quit();
        });
        watch.start(1);
        loop.exec();
        heartbeat.stop();
        longest = std::max(longest, gap / 1e6);
        follow = (clock.nsecsElapsed() - lastStep) / 1e6;
        runs = palettes.previewRefreshCount() - before;
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["gui_longest_block_ms"] = longest;
    state.counters["filter_runs_per_drag"] = runs;
    state.counters["preview_after_last_step_ms"] = follow;
    controller.hideMainWindow();
}
BENCHMARK(BM_PreviewFollowsABrightnessDrag)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
