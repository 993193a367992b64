// A 20-sheet two-sided A4 300 dpi colour batch from the simulated scanner
// (which answers at once and never sleeps) through the scan engine: reader and
// image-processing threads, rows taken as a memory transfer would. Beside it
// the library's page pipeline alone on the same raw pages. Reports sides per
// second, the share of the batch in which the reader and the pipeline worked
// at once, what the engine loses to the pipeline alone, and the peak resident
// memory of the process while the engine ran (before the pipeline alone holds
// the raw pages), which must not grow with the batch.
// Usage: bench_engine [sheets] (20 unless given, 1 to 200)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "PageRecords.h"
#include "SimDeviceInterface.h"
#include "pipeline/RastoQXT72.h"

namespace {

using Clock = std::chrono::steady_clock;
int kSheets = 20;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::vector<qxsim::Sheet> Sheets() {
    std::vector<qxsim::Sheet> sheets(kSheets);
    for (int i = 0; i < kSheets; ++i) {
        sheets[i].width = 9921; // A4
        sheets[i].length = 14031;
        sheets[i].front = qxsim::SheetContent::Photo;
        sheets[i].back = qxsim::SheetContent::Text;
        sheets[i].seed = uint32_t(i + 1);
    }
    return sheets;
}

tagScanParam Batch() {
    tagScanParam p;
    p.resolution = 300;
    p.width = 9921;
    p.length = 14031;
    p.colorMode = 2;
    p.sides = 2;
    p.continuousFeed = 1;
    p.dataOrientation = 1;
    p.brightnessFront = p.brightnessBack = 128;
    p.contrastFront = p.contrastBack = 4;
    return p;
}

std::unique_ptr<CKelvQX> Device(std::shared_ptr<qxsim::SimScanner> sim) {
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = std::make_shared<SimDeviceInterface>(std::move(sim));
    auto device = std::make_unique<CKelvQX>(desc);
    if (device->OpenSession() != 0) {
        std::fprintf(stderr, "cannot open the simulated scanner\n");
        std::exit(1);
    }
    return device;
}

// Time during which both workers were busy, from their start and end events.
struct Activity {
    std::mutex mutex;
    struct Event {
        double t;
        int worker;
        bool busy;
    };
    std::vector<Event> events;
    Clock::time_point origin = Clock::now();

    void Note(int worker, bool busy) {
        std::lock_guard lock(mutex);
        events.push_back({Seconds(origin, Clock::now()), worker, busy});
    }
    double Overlap() {
        int depth[2] = {0, 0};
        double both = 0, last = 0;
        for (const Event& e : events) {
            if (depth[0] > 0 && depth[1] > 0) {
                both += e.t - last;
            }
            depth[e.worker] += e.busy ? 1 : -1;
            last = e.t;
        }
        return both;
    }
};

// The raw two-sided streams of the batch, read with the driver's own commands.
std::vector<std::vector<uint8_t>> RawPages(tagScanParam& p) {
    auto sim = std::make_shared<qxsim::SimScanner>(Sheets());
    auto device = Device(sim);
    if (device->StartScan(&p) != 0) {
        std::fprintf(stderr, "scan start failed\n");
        std::exit(1);
    }
    const uint8_t ids[2] = {0, 1};
    device->ExecScan(2, ids);
    std::vector<std::vector<uint8_t>> pages;
    std::vector<uint8_t> chunk(2u << 20), page;
    while (pages.size() < size_t(kSheets)) {
        uint32_t length = uint32_t(chunk.size());
        const uint32_t code = device->ExecRead(length, chunk.data(), kReadImage);
        page.insert(page.end(), chunk.begin(), chunk.begin() + length);
        if (code != 0) {
            if (device->ApplyRecovery(code) != 0) {
                break;
            }
            uint8_t finished = 0;
            for (int i = 0; i < 100 && finished == 0; ++i) {
                uint32_t one = 1;
                device->ExecRead(one, &finished, kReadPageFinished);
            }
            pages.push_back(std::move(page));
            page.clear();
        }
    }
    device->FinishScan();
    device->CloseSession();
    return pages;
}

double PipelineAlone(const tagScanParam& p, uint32_t maxWidth, uint32_t maxLength,
                     const std::vector<std::vector<uint8_t>>& pages) {
    using namespace Kdi::Rasto;
    double total = 0;
    for (const std::vector<uint8_t>& stream : pages) {
        SPageRecords records;
        SPageContext context;
        context.maxWidth = int32_t(maxWidth);
        context.maxLength = int32_t(maxLength);
        records.Build(p, context, true);
        CImg raw, front, back;
        const int32_t width = int32_t(int64_t(maxWidth) * p.scanXResolution / 1200);
        raw.createJpg(2 * width, 8, 3, p.scanXResolution, p.scanYResolution, uint32_t(stream.size()));
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, stream.data(), stream.size());
        const auto start = Clock::now();
        if (QXT72::FilterDuplex(front, back, raw, &records.duplex) != 0) {
            std::fprintf(stderr, "pipeline failed\n");
            std::exit(1);
        }
        total += Seconds(start, Clock::now());
    }
    return total;
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        kSheets = std::clamp(std::atoi(argv[1]), 1, 200);
    auto sim = std::make_shared<qxsim::SimScanner>(Sheets());
    auto device = Device(sim);
    Activity activity;
    SEngineTuning tuning;
    tuning.activity = [&](int worker, bool busy) { activity.Note(worker, busy); };
    device->SetTuning(tuning);
    tagScanParam scan = Batch();
    if (device->StartScan(&scan) != 0) {
        std::fprintf(stderr, "scan start failed\n");
        return 1;
    }
    const auto start = Clock::now();
    activity.origin = start;
    int sides = 0;
    std::vector<uint8_t> rows;
    for (;;) {
        tagScanParam page = scan;
        const uint32_t code = device->ScanPage(&page);
        if (code != 0 && code != DeviceError::kEndOfBatch) {
            break;
        }
        const uint32_t bpr = device->FirstImage()->bytesPerRow;
        rows.resize(size_t(bpr) * 512);
        for (uint32_t done = 0; done < uint32_t(page.pageHeight);) {
            uint32_t lines = 512;
            if (device->ReadLines(rows.data(), bpr, lines) != 0 || lines == 0) {
                break;
            }
            done += lines;
        }
        device->ScanComplete();
        ++sides;
    }
    const double engine = Seconds(start, Clock::now());
    device->FinishScan();
    const double enginePeak = PeakMiB();
    const uint32_t maxWidth = device->MaxWidth(), maxLength = device->MaxLength();
    device->CloseSession();

    tagScanParam p = Batch();
    const std::vector<std::vector<uint8_t>> raw = RawPages(p);
    const double alone = PipelineAlone(scan, maxWidth, maxLength, raw);

    std::printf("batch: %d sheets, two-sided A4 300 dpi colour, %zu raw pages\n", kSheets, raw.size());
    std::printf("engine:         %d sides in %.2f s = %.2f sides/s\n", sides, engine, sides / engine);
    std::printf("pipeline alone: %zu sides in %.2f s = %.2f sides/s\n", raw.size() * 2, alone,
                double(raw.size() * 2) / alone);
    std::printf("reader and pipeline at work together: %.0f %% of the batch\n",
                100.0 * activity.Overlap() / engine);
    std::printf("engine loses %.1f %% to the pipeline alone\n", 100.0 * (engine - alone) / alone);
    std::printf("peak resident memory while the engine ran: %.1f MiB (the simulator's rendering included)\n",
                enginePeak);
    return 0;
}
