// The scan engine on a scanner's recorded traffic: a batch of two-sided A4
// 300 dpi sheets is scanned once from the simulated scanner through the USB
// recorder, and the recording is then answered again (ReplayDeviceInterface)
// to a fresh driver, so the simulator's rendering is not in the figure. Both
// the data source's default settings (black and white: find the document,
// deskew, crop, shadow removal, edge emphasis, blank skip) and the same in
// colour. For the replayed whole scan (scan start with its calibration,
// reader and image-processing threads, rows taken as a memory transfer
// would) it reports sides per CPU second and peak resident memory, beside
// the pipeline alone on the same pages: the image thread's own CPU time
// inside the library's filter calls of that scan, which see exactly the
// bands, records and calibration data the engine gave them. Recording and
// replay each run in a process of their own, so that the replay's CPU time
// and memory are its own. Pin it to one core for figures per CPU second:
//     taskset -c 3 bench_engine
// Usage: bench_engine [sheets] [colour|bw] (20 sheets, both modes unless given)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CKelvQX.h"
#include "DefaultScan.h"
#include "DeviceError.h"
#include "RecordingDeviceInterface.h"
#include "ReplayDeviceInterface.h"
#include "SimDeviceInterface.h"

namespace {

using Clock = std::chrono::steady_clock;
int kSheets = 20;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Turned and moved a little, so that finding, deskew and crop have work.
std::vector<qxsim::Sheet> Sheets() {
    std::vector<qxsim::Sheet> sheets(kSheets);
    for (int i = 0; i < kSheets; ++i) {
        sheets[i].width = 9921; // A4
        sheets[i].length = 14031;
        sheets[i].front = i % 2 == 0 ? qxsim::SheetContent::Photo : qxsim::SheetContent::Text;
        sheets[i].back = i % 4 == 3 ? qxsim::SheetContent::Blank : qxsim::SheetContent::Text;
        sheets[i].skewDegrees = ((i % 5) - 2) * 0.8;
        sheets[i].offsetX = ((i % 3) - 1) * 120;
        sheets[i].seed = uint32_t(i + 1);
    }
    return sheets;
}

std::unique_ptr<CKelvQX> Device(std::shared_ptr<USBDeviceInterface> usb, const SEngineTuning& tuning) {
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = std::move(usb);
    auto device = std::make_unique<CKelvQX>(desc);
    device->SetTuning(tuning);
    if (device->OpenSession() != 0) {
        std::fprintf(stderr, "cannot open the scanner\n");
        std::exit(1);
    }
    return device;
}

struct ScanFigures {
    int sides = 0;
    double startCpu = 0; // StartScan: checks, windows and calibration
    double cpu = 0;      // the whole scan, StartScan included
    double wall = 0;
};

// A whole batch the way a host takes it: StartScan, then each page's rows in
// strips until the feeder is empty.
ScanFigures Scan(CKelvQX& device, bool colour) {
    ScanFigures f;
    tagScanParam scan = bench_scan::defaultScan(colour);
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = Clock::now();
    if (device.StartScan(&scan) != 0) {
        std::fprintf(stderr, "scan start failed\n");
        std::exit(1);
    }
    f.startCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::vector<uint8_t> rows;
    for (;;) {
        tagScanParam page = scan;
        const uint32_t code = device.ScanPage(&page);
        if (code != 0 && code != DeviceError::kEndOfBatch) {
            break;
        }
        const uint32_t bpr = device.FirstImage()->bytesPerRow;
        rows.resize(size_t(bpr) * 512);
        for (uint32_t done = 0; done < uint32_t(page.pageHeight);) {
            uint32_t lines = 512;
            if (device.ReadLines(rows.data(), bpr, lines) != 0 || lines == 0) {
                break;
            }
            done += lines;
        }
        device.ScanComplete();
        ++f.sides;
    }
    f.cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.wall = Seconds(wall0, Clock::now());
    device.FinishScan();
    return f;
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int Record(const std::string& path, bool colour) {
    std::string error;
    std::shared_ptr<qxusb::UsbRecordWriter> recording = qxusb::UsbRecordWriter::create(path, &error);
    if (!recording) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto sim = std::make_shared<qxsim::SimScanner>(Sheets());
    auto device = Device(
        std::make_shared<RecordingDeviceInterface>(std::make_shared<SimDeviceInterface>(sim), recording),
        SEngineTuning{});
    const ScanFigures f = Scan(*device, colour);
    device->CloseSession();
    std::printf("  recorded from the simulator: %d sides in %.1f s, %.1f MB\n", f.sides, f.wall,
                double(std::filesystem::file_size(path)) / 1e6);
    return recording->failed() ? 1 : 0;
}

int Replay(const std::string& path, bool colour) {
    std::string error;
    auto reader = qxusb::UsbRecordReader::open(path, &error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto replay = std::make_shared<UsbReplay>(std::move(reader), "replay");
    // The image thread's CPU clock as it enters and leaves the pipeline.
    std::atomic<double> pipelineCpu{0}, enteredAt{0};
    SEngineTuning tuning;
    tuning.activity = [&](int worker, bool busy) {
        if (worker != 1) {
            return;
        }
        const double now = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if (busy) {
            enteredAt = now;
        } else {
            pipelineCpu = pipelineCpu + (now - enteredAt);
        }
    };
    auto device = Device(std::make_shared<ReplayDeviceInterface>(replay), tuning);
    const ScanFigures f = Scan(*device, colour);
    device->CloseSession();
    if (!replay->Failure().empty()) {
        return 1;
    }
    const double pipeline = pipelineCpu;
    std::printf("  whole scan, replayed:  %d sides, %.2f CPU s = %.2f sides/s (scan start %.2f CPU s), "
                "wall %.2f s\n",
                f.sides, f.cpu, f.sides / f.cpu, f.startCpu, f.wall);
    std::printf("  pipeline alone:        %d sides, %.2f CPU s = %.2f sides/s\n", f.sides, pipeline,
                f.sides / pipeline);
    std::printf("  whole scan / pipeline alone: %.3f (%.3f without the scan start)\n", f.cpu / pipeline,
                (f.cpu - f.startCpu) / pipeline);
    std::printf("  peak resident memory of the replayed scan: %.1f MiB\n", PeakMiB());
    return 0;
}

// Runs `work` in a child process and answers its exit status.
template <class F> int InChild(F work) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = work();
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) {
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    bool modes[2] = {true, true}; // black and white, colour
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "colour") {
            modes[0] = false;
        } else if (arg == "bw") {
            modes[1] = false;
        } else if (arg.rfind("--benchmark", 0) != 0) { // scripts/bench.sh passes its own to all
            kSheets = std::clamp(std::atoi(arg.c_str()), 1, 200);
        }
    }
    char pattern[] = "/tmp/bench_engine.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    int failed = 0;
    for (bool colour : {false, true}) {
        if (!modes[colour ? 1 : 0]) {
            continue;
        }
        const std::string path = (dir / (colour ? "colour.qxusb" : "bw.qxusb")).string();
        std::printf("%s: %d two-sided A4 300 dpi sheets, the data source's defaults%s\n",
                    colour ? "colour" : "black and white", kSheets, colour ? " in colour" : "");
        if (InChild([&] { return Record(path, colour); }) != 0 ||
            InChild([&] { return Replay(path, colour); }) != 0) {
            std::fprintf(stderr, "the %s scan failed\n", colour ? "colour" : "black-and-white");
            failed = 1;
        }
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
    std::printf("(CPU s: all threads of the process; pipeline alone: the image thread's CPU time inside the "
                "library's filter calls of the same replayed scan)\n");
    return failed;
}
