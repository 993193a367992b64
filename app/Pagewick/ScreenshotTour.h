// A tour for scripts/screenshots.sh: photographs the real main window in each
// top display at its minimum size and maximised, then runs the first job
// panel on the scanner and photographs the scan screen with the pages and
// the window after the job, and quits.  PNG files go into one folder.
#pragma once

#include <string>

namespace pgw {

class PagewickProgram;

// Starts the tour on the event loop; the program quits when it has ended.
void startScreenshotTour(PagewickProgram& program, const std::string& folder);

} // namespace pgw
