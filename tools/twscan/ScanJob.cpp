#include "ScanJob.h"

#include "twain/CustomCapabilities.h"
#include "twain/Fix32.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace twscan {

namespace {

const char* PixelTypeName(int16_t type) {
    switch (type) {
    case TWPT_BW:
        return "bw";
    case TWPT_GRAY:
        return "gray";
    case TWPT_RGB:
        return "rgb";
    default:
        return "other";
    }
}

bool TakePage(TwainHost& host, const ScanOptions& options, int n, MemoryPage* page, std::string* error) {
    switch (options.transfer) {
    case TransferMode::Native: {
        TW_IMAGEINFO info{};
        if (!host.GetImageInfo(&info, error) || !host.TransferNative(page, error))
            return false;
        // The bitmap's resolution is rounded to whole dots per metre.
        page->info.XResolution = info.XResolution;
        page->info.YResolution = info.YResolution;
        return true;
    }
    case TransferMode::File: {
        const TransferFile file(options.outputDir, n);
        TW_IMAGEINFO info{};
        return host.GetImageInfo(&info, error) && host.TransferFile(file.Path(), TWFF_TIFF, error) &&
               PageFromTiff(file.Path(), page, error);
    }
    default:
        return host.TransferByMemory(page, error);
    }
}

// The folder exists (made if need be) and takes files: a probe file is
// made and removed.
bool CheckOutputFolder(const std::string& folder, std::string* why) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        *why = "cannot make the output folder " + folder + ": " +
               (made ? made.message() : std::string("a file of that name is in the way"));
        return false;
    }
    std::string probe = folder + "/.twscan-probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        *why = "cannot write into the output folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::atomic<int> sStopSignal{0};

// How long the window may stay up before the host gives up on it, and how
// long the source may take to ask to be closed after its last page.
constexpr double kWindowWaitSeconds = 24 * 3600.0;
constexpr double kCloseRequestWaitSeconds = 5.0;

} // namespace

void CatchStopSignals() {
    // Blocked in every thread and taken by one of their own, the signals
    // interrupt no call of the source's threads.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stops, &signal) != 0)
                continue;
            if (sStopSignal.exchange(signal) != 0)
                std::_Exit(128 + signal);
            static constexpr char kLine[] =
                "twscan: stopping: finishing the page in progress, then cancelling the batch "
                "(again to stop at once)\n";
            [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
        }
    }).detach();
}

int StopSignal() {
    return sStopSignal.load();
}

void WarnOfShortPaper(TwainHost& host, FILE* err) {
    std::string detect;
    std::string paper;
    std::string ignored;
    if (!host.GetCapability(qx::twain::custom::CCAP_KDI_DETECTPAGESIZE, &detect, &ignored) || detect == "0" ||
        !host.GetCapability(qx::twain::custom::CCAP_KDIM_PAPERSIZE, &paper, &ignored) ||
        paper == std::to_string(qx::twain::custom::kPaperMaximum))
        return;
    std::fprintf(err,
                 "twscan: warning: page-size detection finds the page only within the selected paper "
                 "(papersize %s); set papersize=maximum before detectpagesize=1\n",
                 paper.c_str());
}

int PendingWithinCount(TwainHost& host, int taken, int count, int pending, std::string* error) {
    if (count <= 0 || taken < count || pending == 0)
        return pending;
    return host.ResetTransfers(error) ? 0 : pending;
}

ScanJobResult RunScanJob(TwainHost& host, const ScanOptions& options, FILE* out) {
    ScanJobResult result;
    std::string error;
    // Before any sheet is fed: where the pages go.
    PageWriter writer(options.outputDir, options.outputFormat, options.overwrite);
    if (!CheckOutputFolder(options.outputDir, &result.message) || !writer.CheckFolder(&result.message)) {
        result.failed = true;
        return result;
    }

    std::string duplexText;
    const bool duplex = host.GetCapability(CAP_DUPLEXENABLED, &duplexText, &error) &&
                        (duplexText == "1" || duplexText == "true");
    error.clear();

    const int count = host.TransferCount();
    WarnOfShortPaper(host, stderr);
    // An alert of the batch names the device's cause; the failed TWAIN call
    // after it only says the transfer was cancelled.
    const int alertsBefore = host.AlertCount();
    auto cause = [&](const std::string& step) {
        return host.AlertCount() > alertsBefore ? host.LastAlert() : step;
    };
    if (!(options.ui ? host.EnableWithUI(&error) : host.EnableWithoutUI(&error))) {
        result.failed = true;
        result.sourceFailed = true;
        result.message = cause(error);
        return result;
    }
    // With its window the source announces the batch once the user starts
    // it, or asks to be closed when the window is closed without a scan.
    if (options.ui)
        host.WaitForMessage({MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK}, kWindowWaitSeconds);
    int pending = host.Announced() ? 1 : 0;
    // One page's storage for the whole batch (see TransferByMemory).
    MemoryPage page;
    while (pending != 0) {
        if (const int signal = StopSignal(); signal != 0) {
            // Between pages: the last one is written and its transfer ended.
            result.stopSignal = signal;
            host.ResetTransfers(&error);
            break;
        }
        page.info = {};
        page.bytesPerRow = 0;
        const int n = result.pages + 1;
        if (!TakePage(host, options, n, &page, &error)) {
            result.failed = true;
            result.sourceFailed = true;
            result.message = cause(error);
            host.ResetTransfers(&error);
            break;
        }
        const std::string path = writer.Write(n, page, &error);
        if (path.empty()) {
            result.failed = true;
            result.message = error;
            host.EndTransfer(&pending, &error);
            host.ResetTransfers(&error);
            break;
        }
        result.pages = n;
        const TW_IMAGEINFO& info = page.info;
        const size_t bytes = size_t{page.bytesPerRow} * static_cast<size_t>(info.ImageLength);
        std::fprintf(out, "page %d: %s, %dx%d px, %g dpi, %s, %zu bytes -> %s\n", n,
                     duplex && n % 2 == 0 ? "back" : "front", info.ImageWidth, info.ImageLength,
                     qx::twain::FromFix32(info.XResolution), PixelTypeName(info.PixelType), bytes,
                     path.c_str());
        std::fflush(out);
        if (!host.EndTransfer(&pending, &error)) {
            result.failed = true;
            result.sourceFailed = true;
            result.message = cause(error);
            break;
        }
        pending = PendingWithinCount(host, n, count, pending, &error);
    }
    if (!writer.Close(&error) && !result.failed) {
        result.failed = true;
        result.message = error;
    }
    if (host.AlertCount() > alertsBefore && !result.failed) {
        result.failed = true;
        result.message = host.LastAlert();
    }
    std::fprintf(out, "%d pages\n", result.pages);
    // The source hides its window at the end of the batch and asks to be
    // closed a moment later.
    if (options.ui && result.stopSignal == 0)
        host.WaitForMessage({MSG_CLOSEDSREQ, MSG_CLOSEDSOK}, kCloseRequestWaitSeconds);
    host.Disable(&error);
    return result;
}

} // namespace twscan
