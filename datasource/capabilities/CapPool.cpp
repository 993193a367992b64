/*
 * Builds capability objects from descriptor rows and holds them in a map ordered by id.
 * MakeCapabilities turns a row into the object for its container kind and hands it to
 * AppendCapability, as Merge does with duplicates from another pool. IsEqualToCapValues compares
 * two pools by way of the native containers their capabilities produce. Storing a whole pool is
 * left to two hooks, without which Flatten gives null and Unflatten does nothing.
 */
#include "CapPool.h"

#include "CapEnum.h"
#include "CapRange.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace qxds {

namespace {

// row.initial must point to the structure that row.container calls for, since the casts cannot
// check it. A null initial gives an empty list or zero-filled items.
std::unique_ptr<CCapability> MakeCapability(const SMakeCapDesc& row) {
    const bool readOnly = row.readOnly != 0;
    switch (row.container) {
    case TWON_ARRAY: {
        const auto* init = static_cast<const SCapArrayInit*>(row.initial);
        return std::make_unique<CCapArray>(row.itemType, readOnly, init ? init->items : nullptr,
                                           init ? init->count : 0);
    }
    case TWON_ENUMERATION: {
        const auto* init = static_cast<const SCapEnumInit*>(row.initial);
        if (init == nullptr)
            return std::make_unique<CCapEnum>(row.itemType, readOnly, nullptr, 0, 0, 0);
        return std::make_unique<CCapEnum>(row.itemType, readOnly, init->items, init->count,
                                          init->currentIndex, init->defaultIndex);
    }
    case TWON_ONEVALUE:
        return std::make_unique<CCapOneValue>(row.itemType, readOnly, row.initial, row.initial);
    case TWON_RANGE: {
        const auto* init = static_cast<const SCapRangeInit*>(row.initial);
        return std::make_unique<CCapRange>(row.itemType, readOnly, init ? init->values : nullptr);
    }
    // AppendCapability drops this null, so a row of unknown kind is skipped and MakeCapabilities
    // still returns true.
    default:
        return nullptr;
    }
}

// Compares two capabilities by their native containers, unless the id is
// one of the skipped ones.
class EqualCapability {
public:
    EqualCapability(const uint16_t* skipIds, int32_t skipCount)
        : mSkip(skipIds), mSkipEnd(skipIds != nullptr && skipCount > 0 ? skipIds + skipCount : skipIds) {}

    bool operator()(const CCapPool::Map::value_type& a, const CCapPool::Map::value_type& b) const {
        if (a.first != b.first)
            return false;
        if (std::find(mSkip, mSkipEnd, a.first) != mSkipEnd)
            return true;
        // The owners are declared before the locks, so on return the locks end first and the
        // handles' owners after them.
        TwHandleOwner left(a.second->CreateNativeContainer());
        TwHandleOwner right(b.second->CreateNativeContainer());
        const TwHandleLock l(left.get());
        const TwHandleLock r(right.get());
        // A container that could not be made or locked counts as unequal, even when both sides
        // lack one.
        return l.bytes() != nullptr && r.bytes() != nullptr && l.size() == r.size() &&
               std::memcmp(l.bytes(), r.bytes(), l.size()) == 0;
    }

private:
    const uint16_t* mSkip;
    const uint16_t* mSkipEnd;
};

} // namespace

CCapability* CCapPool::GetCapability(uint16_t id) const {
    auto found = mCapabilities.find(id);
    return found != mCapabilities.end() ? found->second.get() : nullptr;
}

void CCapPool::AppendCapability(uint16_t id, std::unique_ptr<CCapability> capability) {
    if (capability)
        mCapabilities[id] = std::move(capability);
}

bool CCapPool::MakeCapabilities(const SMakeCapDesc* rows, int32_t count) {
    if (rows == nullptr)
        return count <= 0;
    for (int32_t i = 0; i < count; ++i) {
        // The constructors throw for an item type without a size and for an enumeration index
        // outside its list.
        try {
            AppendCapability(rows[i].id, MakeCapability(rows[i]));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void CCapPool::Merge(const CCapPool& other) {
    for (const auto& [id, capability] : other.mCapabilities)
        AppendCapability(id, capability->Duplicate());
}

bool CCapPool::IsEqualToCapValues(const CCapPool& other, const uint16_t* skipIds, int32_t skipCount) const {
    // The sizes are compared first because this form of std::equal is given no end for the other
    // map.
    return mCapabilities.size() == other.mCapabilities.size() &&
           std::equal(mCapabilities.begin(), mCapabilities.end(), other.mCapabilities.begin(),
                      EqualCapability(skipIds, skipCount));
}

TW_HANDLE CCapPool::Flatten(int32_t* version) {
    return mFlatten != nullptr ? mFlatten(this, version) : nullptr;
}

void CCapPool::Unflatten(TW_HANDLE data, int32_t version) {
    if (mUnflatten != nullptr)
        mUnflatten(this, data, version);
}

} // namespace qxds
