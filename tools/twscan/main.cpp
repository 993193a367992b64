// twscan: loads a TWAIN data source through our data source manager, prints
// its identity, opens it, reads and sets the capabilities named on the
// command line, enables it without its window, takes the pages it scans if
// asked to, disables and closes it.
#include "CapabilityCatalog.h"
#include "PageFiles.h"
#include "ScanJob.h"
#include "ScanOptions.h"
#include "TwainHost.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Any signal other than the two named here is reported as "a signal", so the result is never null.
const char* SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// Always returns 1, so a caller can print the message and leave with the failure status in one
// return statement.
int Failed(const std::string& message) {
    std::fprintf(stderr, "twscan: %s\n", message.c_str());
    return 1;
}

// Every capability the source answers, known by name or advertised, in id
// order, one line each.
bool PrintCapabilities(twscan::TwainHost& host, std::string* error) {
    // The advertised ids and the known names are merged, because either list may hold ids the
    // other lacks.
    std::vector<TW_UINT16> ids = host.SupportedCapabilities();
    for (const qxds::SCapabilityName& entry : qxds::kCapabilityNames)
        ids.push_back(entry.id);
    // unique drops only neighbouring duplicates, so the sort must come first; it also gives the id
    // order of the output.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (TW_UINT16 id : ids) {
        std::string text;
        // A known id the source does not support is skipped, while any other condition code ends
        // the listing. Error may hold the text of a skipped id even when the result is true, so it
        // means something only after false.
        if (!host.GetCapability(id, &text, error)) {
            if (host.LastConditionCode() == TWCC_CAPUNSUPPORTED)
                continue;
            return false;
        }
        // An advertised id may have no name in the catalogue; the null is replaced because %s must
        // not be given one.
        const char* name = twscan::CapabilityName(id);
        std::printf("0x%04x %-38s %s\n", id, name != nullptr ? name : "(unnamed)", text.c_str());
    }
    return true;
}

// Every page the source announces, by the transfer of the options, each
// into a file of its own.
bool TakePages(twscan::TwainHost& host, const twscan::ScanOptions& options, std::string* error) {
    using twscan::TransferMode;
    const int count = host.TransferCount();
    // Starts at 1 because main calls this only after MSG_XFERREADY, when a first page is already
    // waiting; later values come from the end of each transfer.
    int pending = 1;
    for (int n = 1; pending != 0; ++n) {
        // The signal is looked at only between pages, so a page under way is finished and its file
        // written. Caught during page 3 with more to come, it is seen at n = 4 and reported as
        // "after 3 pages".
        if (const int signal = twscan::StopSignal(); signal != 0) {
            host.ResetTransfers(error);
            *error = std::string("stopped by ") + SignalName(signal) + " after " + std::to_string(n - 1) +
                     " pages; the pending transfers were reset";
            return false;
        }
        // With "scan" as the output name, the second page goes to "scan-2." plus the extension for
        // the transfer and format.
        const std::string path = options.out + "-" + std::to_string(n) + "." +
                                 twscan::PageExtension(options.transfer, options.fileFormat);
        TW_IMAGEINFO info{};
        // The memory transfer brings the image information along in the page; the other two modes
        // ask for it before the transfer.
        if (options.transfer == TransferMode::Memory) {
            twscan::MemoryPage page;
            if (!host.TransferByMemory(&page, error) || !twscan::WriteTiff(path, page, error))
                return false;
            info = page.info;
        } else if (options.transfer == TransferMode::Native) {
            std::vector<uint8_t> dib;
            if (!host.GetImageInfo(&info, error) || !host.TransferNative(&dib, error) ||
                !twscan::WriteBmp(path, dib, error))
                return false;
        } else {
            // Here the source writes the file itself, so no writer follows the transfer.
            if (!host.GetImageInfo(&info, error) || !host.TransferFile(path, options.fileFormat, error))
                return false;
        }
        std::printf("page %d: %dx%d, pixel type %d -> %s\n", n, info.ImageWidth, info.ImageLength,
                    info.PixelType, path.c_str());
        // Needed after each transfer before the next can start; it also overwrites pending with
        // the source's own count.
        if (!host.EndTransfer(&pending, error))
            return false;
        // The page number and the wanted count go in with the source's count, and the value
        // returned decides whether the loop runs again.
        pending = twscan::PendingWithinCount(host, n, count, pending, error);
    }
    return true;
}

} // namespace

// Exit status: 0 for success, help or a list, 1 for a failure, 2 for a bad command line, and 128
// plus the signal number for a stopped scan.
int main(int argc, char** argv) {
    std::string error;
    const auto options = twscan::ParseScanOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "twscan: %s\n%s", error.c_str(), twscan::ScanUsage());
        return 2;
    }
    if (options->help) {
        std::fputs(twscan::ScanUsage(), stdout);
        return 0;
    }

    // The source's null window reads its answers from the environment; it
    // prints each alert with the answer on standard error.
    if (options->alertButton != 0)
        setenv("QXT72_ALERT_BUTTON", std::to_string(options->alertButton).c_str(), 1);
    // Zero leaves the variable as inherited; any other value replaces it. This has to happen
    // before the source is opened and can read it.
    if (options->continueButton != 0)
        setenv("QXT72_CONTINUE_BUTTON", std::to_string(options->continueButton).c_str(), 1);

    twscan::CatchStopSignals();
    // Its destructor closes what is still open, which is why the early returns below need no
    // cleanup of their own.
    twscan::TwainHost host;
    if (!host.OpenManager(&error))
        return Failed(error);
    const auto sources = host.Sources();
    for (const TW_IDENTITY& source : sources)
        std::printf("source: %s\n", twscan::TwainHost::DescribeIdentity(source).c_str());
    // Tested before the list option, so listing with no source installed is a failure, not an
    // empty success.
    if (sources.empty())
        return Failed("no data source found (set TWAIN_DS_PATH to the folder of the *.ds modules)");
    if (options->list)
        return 0;

    if (!host.OpenSource(options->source, &error))
        return Failed(error);
    std::printf("opened: %s\n", twscan::TwainHost::DescribeIdentity(host.Source()).c_str());
    // Without its scanner the module still answers, with the framework's
    // capabilities only: a scan would fail at its first transfer.
    if (options->scan && !host.HasScanner())
        return Failed("the scan failed: the scanner cannot be found: check that it is switched on and "
                      "connected (the data source answers without one)");

    // Actions run in their stored order, so a read placed after a set of the same id shows what
    // the source made of the value.
    for (const auto& action : options->actions) {
        if (action.set) {
            if (!host.SetCapability(action.id, action.value, &error))
                return Failed(error);
            std::printf("set 0x%04x = %s\n", action.id, action.value.c_str());
            continue;
        }
        std::string text;
        if (!host.GetCapability(action.id, &text, &error))
            return Failed(error);
        std::printf("cap 0x%04x: %s\n", action.id, text.c_str());
    }

    if (options->caps && !PrintCapabilities(host, &error))
        return Failed(error);

    // A scan job takes over the rest of the run: this branch always returns, and the single enable
    // further down is for runs without it.
    if (options->scan) {
        const twscan::ScanJobResult result = twscan::RunScanJob(host, *options, stdout);
        const bool closed = host.CloseSource(&error);
        host.CloseManager();
        // A stop is tested before a failure, so an interrupted job is reported as stopped even if
        // it is also marked failed.
        if (result.stopSignal != 0) {
            std::fprintf(stderr,
                         "twscan: stopped by %s after %d pages: the pending transfers were reset, the "
                         "source disabled and %s\n",
                         SignalName(result.stopSignal), result.pages, closed ? "closed" : "not closed");
            // The shell's convention for a signal: SIGINT (2) gives 130 and SIGTERM (15) gives
            // 143.
            return 128 + result.stopSignal;
        }
        if (result.failed)
            return Failed("the scan failed: " + result.message);
        return 0;
    }

    twscan::WarnOfShortPaper(host, stderr);
    if (!host.EnableWithoutUI(&error))
        return Failed(error);
    std::printf("enabled without UI; messages from the source:");
    for (TW_UINT16 msg : host.Messages())
        std::printf(" 0x%04x", msg);
    std::printf("\n");
    const bool announced =
        std::find(host.Messages().begin(), host.Messages().end(), MSG_XFERREADY) != host.Messages().end();
    // Pages are taken only if a transfer was chosen and one was announced. Otherwise the reset
    // below drops whatever is pending, since a source with pending transfers cannot be disabled.
    if (options->transfer != twscan::TransferMode::None && announced) {
        if (!TakePages(host, *options, &error)) {
            // Called only to print; its return value is dropped because the status depends on
            // whether a signal stopped the pages.
            Failed(error);
            // The host's end disables and closes the source.
            return twscan::StopSignal() != 0 ? 128 + twscan::StopSignal() : 1;
        }
    } else if (!host.ResetTransfers(&error)) {
        return Failed(error);
    }
    // The session is undone in reverse order: disable, close the source, then close the manager.
    if (!host.Disable(&error))
        return Failed(error);
    std::printf("disabled\n");
    if (!host.CloseSource(&error))
        return Failed(error);
    std::printf("closed\n");
    host.CloseManager();
    return 0;
}
