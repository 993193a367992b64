// twscan as a scan host: enables the source without its window, takes every
// page it announces by the chosen transfer until it has no more, writes the
// pages into a folder and prints one line per page.
#pragma once

#include "PageWriter.h"
#include "ScanOptions.h"
#include "TwainHost.h"

#include <cstdio>
#include <string>

namespace twscan {

struct ScanJobResult {
    int pages = 0;
    // The batch ended with a failure; message says why.
    bool failed = false;
    std::string message;
    // SIGINT or SIGTERM cancelled the batch after `pages` (0: none did).
    int stopSignal = 0;
};

// SIGINT and SIGTERM ask for an orderly stop: the page in progress is
// finished and the rest of the batch cancelled through TWAIN; a second one
// ends the process at once.  Call before any other thread starts.
void CatchStopSignals();
// The signal that asked for a stop; 0 before one came.
int StopSignal();

// The batch of an open source; `out` receives the page lines.
ScanJobResult RunScanJob(TwainHost& host, const ScanOptions& options, FILE* out);

// The page finder looks only as far as the selected paper: with page-size
// detection on and a paper below the maximum, a line on `err` says so.
void WarnOfShortPaper(TwainHost& host, FILE* err);

// After page `taken` of a batch: the pages still to come, none once the
// transfer count the application set is reached (TWAIN counts pages, not
// sheets), the others dropped.
int PendingWithinCount(TwainHost& host, int taken, int count, int pending, std::string* error);

} // namespace twscan
