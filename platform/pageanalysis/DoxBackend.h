// Behind the plain calls: the session rules live in the calls, the
// detection in a backend.  The default backend runs Tesseract's orientation
// and script detection; tests put a fake in its place.
#pragma once

#include "platform/pageanalysis/dovlib2.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::dox {

class OrientationBackend {
public:
    virtual ~OrientationBackend() = default;
    // Called on the detecting thread; `dataFolder` is the folder to read
    // orientation data from, empty for the system's.  Answers a DOX_ code
    // and, on DOX_OK, the clockwise turn of the text.
    virtual int detect(const DOXPAGE& page, const std::string& dataFolder, int32_t& degrees) = 0;
};

// The backend of every later call; null puts the Tesseract backend back.
// Not for use while a session is open on any thread.
void setOrientationBackend(OrientationBackend* backend);

// The recognition languages of a language sum and code page, by their
// Tesseract names ("jpn", "eng", "chi_sim" ...); empty when the sum is 0 or
// holds a bit outside the table.
std::vector<std::string> tesseractLanguages(int32_t language, int32_t codepage);

// The folder DOXC_changepath set, reduced to one that holds orientation
// data; empty for the system's.
std::string orientationDataFolder();

} // namespace qx::dox
