// A 200-page job arriving on the scan screen.  The transfer worker makes
// each page's thumbnail while the page streams in (LZ_Zoom, measured here
// per A4 page at 300 dpi); the GUI thread only takes the finished thumbnail
// into the page browser and the preview and repaints.  Counters of the job
// benchmark: the GUI thread's mean and longest time per arriving page, and
// with 200 pages in the browser the time of one repaint after a scroll.
#include "BrowserDataSource.h"
#include "PreviewFeed.h"
#include "app/controller/LZ_Zoom/LZ_Zoom.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace pgw;

namespace {

constexpr int kPages = 200;
constexpr int kWidth = 2480; // A4 at 300 dpi
constexpr int kHeight = 3508;
// The thumbnail box of 8- and 24-bit pages: half the smallest main window.
constexpr int kBoxW = 400;
constexpr int kBoxH = 300;

using Clock = std::chrono::steady_clock;

int rowBytes(int width, int bpp) {
    return bpp == 1 ? (width + 7) / 8 : width * (bpp / 8);
}

// What the worker does per page: every source row through the scaler.
BitmapRef workerThumbnail(const std::vector<uint8_t>& page, int bpp) {
    const double scale = std::min(double(kBoxW) / kWidth, double(kBoxH) / kHeight);
    auto thumb = std::make_shared<Bitmap>();
    thumb->width = std::max(1, int(kWidth * scale));
    thumb->height = std::max(1, int(kHeight * scale));
    thumb->bitsPerPixel = bpp;
    thumb->bytesPerRow = rowBytes(thumb->width, bpp);
    thumb->pixels.assign(size_t(thumb->bytesPerRow) * size_t(thumb->height), 0);
    LZ_Zoom zoom;
    if (zoom.Open(thumb->width, thumb->height, kWidth, kHeight, bpp, 2) != 0) {
        return thumb;
    }
    const int src = rowBytes(kWidth, bpp);
    int out = 0;
    for (int y = 0; y < kHeight; ++y) {
        zoom.Send(page.data() + size_t(y) * size_t(src));
        while (zoom.ReadyLines() > 0 && out < thumb->height) {
            zoom.Read(thumb->pixels.data() + size_t(out++) * size_t(thumb->bytesPerRow));
        }
    }
    zoom.Close();
    return thumb;
}

std::vector<uint8_t> makePage(int bpp) {
    const int src = rowBytes(kWidth, bpp);
    std::vector<uint8_t> page(size_t(src) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < src; ++x) {
            page[size_t(y) * size_t(src) + size_t(x)] =
                uint8_t(((y / 40) % 2 && (x / 9 + y / 5) % 7 < 2) ? 30 : 235);
        }
    }
    return page;
}

void BM_WorkerThumbnailPerPage(benchmark::State& state) {
    const int bpp = int(state.range(0));
    const std::vector<uint8_t> page = makePage(bpp);
    for (auto _ : state) {
        benchmark::DoNotOptimize(workerThumbnail(page, bpp));
    }
    state.SetLabel("off the GUI thread, A4 300 dpi, " + std::to_string(bpp) + "-bit");
}
BENCHMARK(BM_WorkerThumbnailPerPage)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_GuiTimePerArrivingPage(benchmark::State& state) {
    const BitmapRef thumbnail = workerThumbnail(makePage(24), 24);
    double meanUs = 0, maxUs = 0, scrollUs = 0;
    for (auto _ : state) {
        auto records = std::make_shared<PageRecordVector>();
        BrowserDataSource source(std::make_shared<AppModel>(), records, BrowserDataSource::Hooks{});
        QWidget screen;
        screen.resize(1200, 800);
        auto* pages = new ImageIBView(&screen);
        pages->setGeometry(0, 0, 310, 760);
        pages->setPictureCellSize(QSizeF(130, 130));
        source.setBrowsers(nullptr, nullptr, nullptr, pages);
        QImage preview;
        PreviewFeed::Hooks hooks;
        hooks.setPreviewImage = [&preview](const BitmapRef& p, QSizeF, QSizeF) {
            preview = PanelIBCell::imageFromBitmap(p);
        };
        PreviewFeed feed(source, pages, &screen, hooks);
        screen.show();
        QApplication::processEvents();

        double total = 0, longest = 0;
        for (int i = 0; i < kPages; ++i) {
            // Each page comes with its own thumbnail, as from the worker.
            auto page = std::make_shared<ImageInfoModel>();
            page->imgInfo_PreThumbImage.set(std::make_shared<Bitmap>(*thumbnail));
            page->imgInfo_Width = kWidth;
            page->imgInfo_Height = kHeight;
            page->imgInfo_bpp = 24;
            records->withPageRecords([&](PageRecordStore::Records& r) { r.push_back(page); });
            const auto t0 = Clock::now();
            feed.displayOfPreview(i, page);
            pages->viewport()->repaint();
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            total += us;
            longest = std::max(longest, us);
        }
        pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->maximum() / 2);
        const auto s0 = Clock::now();
        pages->viewport()->repaint();
        scrollUs = std::chrono::duration<double, std::micro>(Clock::now() - s0).count();
        meanUs = total / kPages;
        maxUs = longest;
        state.SetIterationTime(total / 1e6);
    }
    state.counters["gui_us_per_page"] = meanUs;
    state.counters["gui_us_longest_page"] = maxUs;
    state.counters["repaint_us_at_200"] = scrollUs;
}
BENCHMARK(BM_GuiTimePerArrivingPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
