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
};

// The batch of an open source; `out` receives the page lines.
ScanJobResult RunScanJob(TwainHost& host, const ScanOptions& options, FILE* out);

} // namespace twscan
