// The scanner's data source in a world of its own for the fuzz targets: its
// configuration folder in the scratch folder, the shipped paper table, a lock
// name of this process whose pauses take no time, and a manager that accepts
// every callback.
#pragma once

#include "twain/Twain.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qxds {
class CCapPool;
}

namespace qxfuzz {

// Sets the world up on the first call.
void PrepareSourceWorld();

// One opened source serves every input of a process, since opening it, with
// its scanner, takes most of an input's time. Before each input it is put
// back to what opening makes of the preferences file as it then stands:
// its capabilities and settings made anew, nothing enabled, the scanner's
// session kept. False when the source cannot be opened.
bool RenewSource();
// Ends what an input left going: transfers, the enabled source.
void EndSession();
// Writes what closing writes: the preferences file.
void SaveSource();
// Puts sheets into the simulated scanner's feeder until it holds count.
void FeedSheets(size_t count);

TW_UINT16 SourceEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
TW_UINT16 OpenSource();
void CloseSource();
// Enables the open source without its window, drops the page it announces
// and disables it again.
void EnableAndDisable();

// A pool of every capability as an open source builds it, with the record hooks.
std::unique_ptr<qxds::CCapPool> FreshCapPool();

// Removes the preferences file, so that no run sees what another stored.
void ForgetPreferences();
// Puts bytes as the preferences file.
void PutPreferences(const uint8_t* data, size_t size);

// A memory handle holding bytes; the caller disposes of it.
TW_HANDLE HandleOf(const std::vector<uint8_t>& bytes);

} // namespace qxfuzz
