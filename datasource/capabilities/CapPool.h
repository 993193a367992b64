// The capabilities of an open data source, keyed by capability id and
// walked in ascending id order; the pool owns every object.
#pragma once

#include "CapDesc.h"
#include "Capability.h"

#include <map>
#include <memory>

namespace qxds {

class CCapPool;

// Hooks that store a pool as one record and bring one back: the record is a
// memory handle owned by the caller.
using CapFlatteningFunction = TW_HANDLE (*)(CCapPool* pool, int32_t* version);
using CapUnflatteningFunction = void (*)(CCapPool* pool, TW_HANDLE data, int32_t version);

class CCapPool {
public:
    using Map = std::map<uint16_t, std::unique_ptr<CCapability>>;

    CCapability* GetCapability(uint16_t id) const;
    // Ignores null; replaces (and deletes) an object already held under id.
    void AppendCapability(uint16_t id, std::unique_ptr<CCapability> capability);
    // One object per row; false when a construction fails (earlier rows stay).
    bool MakeCapabilities(const SMakeCapDesc* rows, int32_t count);
    // Appends a copy of every capability of other.
    void Merge(const CCapPool& other);
    // Same ids, and for every id not skipped native containers of equal bytes.
    bool IsEqualToCapValues(const CCapPool& other, const uint16_t* skipIds, int32_t skipCount) const;

    TW_HANDLE Flatten(int32_t* version);
    void Unflatten(TW_HANDLE data, int32_t version);
    void SetFlatteningFunction(CapFlatteningFunction fn) { mFlatten = fn; }
    void SetUnflatteningFunction(CapUnflatteningFunction fn) { mUnflatten = fn; }

    const Map& Capabilities() const { return mCapabilities; }

private:
    Map mCapabilities;
    CapFlatteningFunction mFlatten = nullptr;
    CapUnflatteningFunction mUnflatten = nullptr;
};

} // namespace qxds
