// Editing an A4 page scanned at 300 dpi in colour.  A slider step on the
// GUI thread runs the tone operation on the preview's own picture (the page
// fitted to a 1920 x 1200 screen) and makes the thumbnail from it; the
// whole page is only touched by the worker when the edit is applied.  The
// step on the whole page is measured beside it to show what the copy saves.
#include "PanelIBCell.h"
#include "app/controller/editing/PageEditEngine.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace pgw;

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

BitmapRef page(int w, int h) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->bitsPerPixel = 24;
    b->bytesPerRow = w * 3;
    b->pixels.resize(size_t(b->bytesPerRow) * size_t(h));
    for (size_t i = 0; i < b->pixels.size(); ++i)
        b->pixels[i] = uint8_t((i * 2654435761u) >> 24);
    return b;
}

std::string toneText(int brightness) {
    EditImageInfoModel edit;
    edit.isTypicalMode = false;
    edit.brightnessValue = brightness;
    edit.contrastValue = 20;
    return PageEditEngine::imageProcString(edit, nullptr);
}

// What one slider step costs the GUI thread: the picture, its image for the
// preview, and the page's thumbnail from its own small copy.
void step(const BitmapRef& source, const BitmapRef& thumbnail, int brightness) {
    const std::string text = toneText(brightness);
    BitmapRef picture = PageEditEngine::createImageWithImageAndParam(source, text);
    QImage shown = PanelIBCell::imageFromBitmap(picture);
    BitmapRef thumb = PageEditEngine::createImageWithImageAndParam(thumbnail, text);
    benchmark::DoNotOptimize(shown.bits());
    benchmark::DoNotOptimize(thumb.get());
}

void BM_SliderStepOnScreenCopy(benchmark::State& state) {
    // The page fitted into the screen's height less the window's strips.
    const BitmapRef copy = page(int(kWidth * 1080.0 / kHeight), 1080);
    const BitmapRef thumbnail = page(89, 126);
    int b = -50;
    for (auto _ : state)
        step(copy, thumbnail, b = b >= 50 ? -50 : b + 1);
}
BENCHMARK(BM_SliderStepOnScreenCopy)->Unit(benchmark::kMillisecond);

void BM_SliderStepOnWholePage(benchmark::State& state) {
    const BitmapRef whole = page(kWidth, kHeight);
    const BitmapRef thumbnail = page(89, 126);
    int b = -50;
    for (auto _ : state)
        step(whole, thumbnail, b = b >= 50 ? -50 : b + 1);
}
BENCHMARK(BM_SliderStepOnWholePage)->Unit(benchmark::kMillisecond);

// The worker's operations when an edit is applied.
void BM_ApplyOnWholePage(benchmark::State& state) {
    const BitmapRef whole = page(kWidth, kHeight);
    const char* texts[] = {
        R"({"Brightness":{"brightness":30,"contrast":0}})",
        R"({"Brightness":{"brightness":0,"contrast":0},"Binarize":{"whitezero":false}})",
        R"({"Straighten":{"degree":-2.500000,"trim_top":40,"trim_bottom":40,"trim_left":40,"trim_right":40}})",
        R"({"Rotate":{"rotate":90}})",
    };
    const std::string text = texts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(PageEditEngine::createImageWithImageAndParam(whole, text).get());
}
BENCHMARK(BM_ApplyOnWholePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
