// The library's page pipeline on a two-sided A4 300 dpi colour stream as the
// scanner sends it, whole page and band by band (the data source hands over
// 2 MiB of raw data per side at a time), with the stages a default colour scan
// switches on: shading (platen colour), sensor-offset cut, shadow removal,
// cut-out to the page and edge emphasis level 3; the same with the blank-page
// test (default level) or the colour-or-gray decision (data source defaults)
// on as well. Beside it the plain decode of the same stream by the raw-data
// collector. Each also reports the peak
// resident memory of a process that runs one such page.
#include "JpegStreamBuilder.h"
#include "ScannerPage.h"
#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/CollectArrayForJpeg.h"
#include "pipeline/RastoQXT72.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using namespace bench_page;

namespace {

constexpr size_t kBandBytes = 2u * 2 * 1024 * 1024; // 2 MiB per side

const std::vector<uint8_t>& duplexStream() {
    static const std::vector<uint8_t> stream = [] {
        const std::vector<uint8_t> f = sidePage(1), b = sidePage(2);
        return qxsim::buildDuplexJpeg({f.data(), kSensorWidth, kPageLines, 0, 3, kDpi},
                                      {b.data(), kSensorWidth, kPageLines, 0, 3, kDpi}, kQuality);
    }();
    return stream;
}

CImg rawImage(const uint8_t* bytes, size_t size) {
    CImg raw;
    raw.createJpg(2 * kSensorWidth, 8, 3, kDpi, kDpi, uint32_t(size));
    std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, bytes, size);
    return raw;
}

Kdi::tagIMAGEINFO imageInfo(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t order) {
    Kdi::tagIMAGEINFO i{};
    i.ulSize = Kdi::kImageInfoSize;
    i.lXpos = x;
    i.lYpos = y;
    i.lWidth = width;
    i.lHeight = height;
    i.lBps = 8;
    i.lSpp = 3;
    i.ulRGBOrder = order;
    i.lXResolution = kDpi;
    i.lYResolution = kDpi;
    return i;
}

enum class Analysis { None, BlankPage, ColourOrGray };

// The records the data source fills for a default colour scan of an A4 sheet.
struct DefaultScan {
    tagSHADINGINFO shading[2];
    tagSHADOWAREAINFO shadow{kShadowAreaInfoSize, kPaperLines, kMarginLines, kMarginLines};
    tagEMPHASISEDGEINFO edge{8, 3};
    tagBLANKPAGEINFO blank[2] = {{kBlankPageInfoSize, 10, 0}, {kBlankPageInfoSize, 10, 0}};
    tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 2, 2, 0, 0, 0, 0, 2, 2};
    tagGRAYTOBINARYINFO binary[2] = {{kGrayToBinaryInfoSize, 0, 128, 128},
                                     {kGrayToBinaryInfoSize, 0, 128, 128}};
    tagFILTERDUPLEXINFO info{};

    explicit DefaultScan(Analysis analysis = Analysis::None) {
        info.ulSize = kFilterDuplexInfoSize;
        info.InputImageInfo = imageInfo(0, 0, kSensorWidth, kPageLines, Kdi::kOrderJpeg);
        info.OutputImageInfo =
            imageInfo((kSensorWidth - kPaperWidth) / 2, kMarginLines, kPaperWidth, kPaperLines, 0);
        for (int side = 0; side < 2; ++side) {
            tagNORMALFILTERINFO& n = side == 0 ? info.FrontNormalFilterInfo : info.BackNormalFilterInfo;
            n.ulSize = kNormalFilterInfoSize80;
            n.pEmphasisEdgeInfo = &edge;
            tagSPECIALFILTERINFO& s = side == 0 ? info.FrontSpecialFilterInfo : info.BackSpecialFilterInfo;
            s.ulSize = kSpecialFilterInfoSize;
            s.pShadingInfo = &shading[side];
            s.pRemoveShadowInfo = &shadow;
            if (analysis == Analysis::BlankPage)
                n.pBlankPageInfo = &blank[side];
            if (analysis == Analysis::ColourOrGray) {
                n.pDetectColorOrGrayInfo = &detect;
                n.pGrayToBinaryInfo = &binary[side];
            }
        }
    }
};

// Gives the pipeline its platen colour, as the calibration does.
void calibrate() {
    static const bool done = [] {
        tagADJUSTINFO adjust{};
        adjust.ulSize = kAdjustInfoSize;
        for (tagSIDE side : {kSideFront, kSideBack}) {
            CImg white, second;
            white.createImg(kSensorWidth, 1, 8, 3, 0, kDpi, kDpi);
            std::memset(static_cast<Kdi::tagIMAGEINFO*>(white)->pImg, 236, size_t(kSensorWidth) * 3);
            AdjustLightFix(white, second, &adjust, side, nullptr, 0);
        }
        setOffset(-8500);
        return true;
    }();
    (void)done;
}

bool wholePageWith(Analysis analysis) {
    DefaultScan scan(analysis);
    CImg raw = rawImage(duplexStream().data(), duplexStream().size()), front, back;
    const bool ok = FilterDuplex(front, back, raw, &scan.info) == kIPDone;
    benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    return ok;
}

bool wholePage() {
    return wholePageWith(Analysis::None);
}

bool wholePageBlankTest() {
    return wholePageWith(Analysis::BlankPage);
}

bool wholePageColourOrGray() {
    return wholePageWith(Analysis::ColourOrGray);
}

bool bandByBand() {
    DefaultScan scan;
    const std::vector<uint8_t>& stream = duplexStream();
    CImg front, back;
    for (size_t at = 0; at < stream.size(); at += kBandBytes) {
        const size_t n = std::min(kBandBytes, stream.size() - at);
        CImg band = rawImage(stream.data() + at, n);
        const bool last = at + n == stream.size();
        const int r = at == 0 && last ? FilterDuplex(front, back, band, &scan.info)
                      : at == 0       ? FilterDuplexFirst(front, back, band, &scan.info)
                      : last          ? FilterDuplexLast(front, back, band, &scan.info)
                                      : FilterDuplexMiddle(front, back, band, &scan.info);
        if (r != kIPDone)
            return false;
    }
    benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    return !front.isNull() && !back.isNull();
}

bool plainDecode() {
    tagCOLLECTARRAYINFO record{kCollectArrayInfoSize, {0, 0, 0}, kSensorWidth, kPageLines, 0};
    CCollectArrayForJpeg collector(true);
    CImg raw = rawImage(duplexStream().data(), duplexStream().size()), back;
    const bool ok = collector.IPInterface(raw, &record) == kIPDone;
    collector.getBackImage(back);
    benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    return ok;
}

long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

struct Run {
    const char* name;
    bool (*run)();
};
const Run kRuns[] = {{"whole", wholePage},
                     {"bands", bandByBand},
                     {"decode", plainDecode},
                     {"blank", wholePageBlankTest},
                     {"colour", wholePageColourOrGray}};

// Peak resident memory of a fresh process that makes the stream, is
// calibrated and runs one page: in this process the allocator keeps memory
// of earlier runs, which would hide what a page takes.
double peakMiB(const char* name) {
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak=" + name;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return -1;
    double peak = -1;
    if (std::fscanf(child, "%lf", &peak) != 1)
        peak = -1;
    pclose(child);
    return peak;
}

int measurePeak(const char* name) {
    for (const Run& r : kRuns) {
        if (std::strcmp(r.name, name) != 0)
            continue;
        duplexStream();
        calibrate();
        if (!r.run())
            return 1;
        std::printf("%.1f\n", double(statusKiB("VmHWM:")) / 1024.0);
        return 0;
    }
    return 2;
}

void runBenchmark(benchmark::State& state, const Run& run) {
    calibrate();
    duplexStream();
    const double peak = peakMiB(run.name);
    for (auto _ : state)
        if (!run.run())
            state.SkipWithError("the page failed");
    state.counters["sides/s"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MiB"] = peak;
}

void BM_FilterDuplexWholePage(benchmark::State& state) {
    runBenchmark(state, kRuns[0]);
}
void BM_FilterDuplexBandByBand(benchmark::State& state) {
    runBenchmark(state, kRuns[1]);
}
void BM_PlainDecode(benchmark::State& state) {
    runBenchmark(state, kRuns[2]);
}
void BM_FilterDuplexWithBlankPageTest(benchmark::State& state) {
    runBenchmark(state, kRuns[3]);
}
void BM_FilterDuplexWithColourOrGray(benchmark::State& state) {
    runBenchmark(state, kRuns[4]);
}

BENCHMARK(BM_FilterDuplexWholePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDuplexBandByBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDuplexWithBlankPageTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDuplexWithColourOrGray)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--peak=", 7) == 0)
        return measurePeak(argv[1] + 7);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
