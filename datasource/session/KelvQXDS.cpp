/*
 * Builds the scanner's capability set on top of the framework's, decides which capability and
 * handler an id stands for, and checks favourites against the current values. SetupCapabilities
 * fills the shared pool and takes papers and gamma sets from the shipped table and the
 * preferences; SetupUserInterfaceParameters later passes these to the window. CapID looks in the
 * same pool to find back-side copies. CheckCapabilities rebuilds a favourite in a scratch pool and
 * compares it with the shared one.
 */
#include "KelvQXDS.h"

#include "AccessFunctions.h"
#include "BundleResources.h"
#include "ClientApp.h"
#include "DataSourcePreferences.h"
#include "KdiCapabilities.h"
#include "NameSlot.h"
#include "device/CKelvQX.h"

#include <algorithm>

namespace qxds {

using qx::foundation::ArrayRef;
using qx::foundation::Bytes;
using qx::foundation::DictionaryRef;
using qx::foundation::Value;

namespace {

constexpr const char* kOriginalPapersKey = "OriginalPapers";
constexpr const char* kCustomPapersKey = "CustomPapers";
constexpr const char* kUserGammaDatasKey = "UserGammaDatas";
constexpr const char* kFavoriteSettingsKey = "FavoriteSettings";
// Ids from here on are custom capabilities, which are not advertised.
constexpr TW_UINT16 kFirstCustomId = 0x8000;
// Answered for a capability the client must not see; no capability has it.
constexpr TW_UINT16 kHiddenCapability = 0xffff;

} // namespace

// The paper dictionary is made once and later filled through this reference, so it must exist
// before SetupCapabilities runs.
CKelvQXDS::CKelvQXDS()
    : mPaperDictionary(qx::foundation::makeDictionary()), mUserGammaSets(qx::foundation::makeArray()) {}

CKelvQXDS::~CKelvQXDS() = default;

// The framework is asked first, so an entry in the scanner's table has no effect for an id that
// the base class already handles.
CapHandler CKelvQXDS::GetCapHandler(TW_UINT16 id) const {
    if (CapHandler general = CDataSource::GetCapHandler(id))
        return general;
    for (int32_t i = 0; i < QXDSCAPHANDLERS_COUNT; ++i)
        if (sQXDSCapHandlers[i].id == id)
            return sQXDSCapHandlers[i].handler;
    return nullptr;
}

TW_UINT16 CKelvQXDS::CapID(TW_UINT16 id) const {
    if (ClientID() == kClientScanModule && id == CCAP_KDI_RECOGNIZE_DIRECTION)
        return kHiddenCapability;
    // With the back side selected, an id moves to its back copy only if the pool holds one;
    // otherwise the request still goes to the id itself.
    if (GetCapSIntValue(mCapPool.get(), CCAP_KDIM_WINDOW) == kWindowBack) {
        const TW_UINT16 back = BackCopyId(id);
        if (mCapPool->GetCapability(back) != nullptr)
            return back;
    }
    return id;
}

bool CKelvQXDS::SetupCapabilities() {
    if (!CDataSource::SetupCapabilities())
        return false;
    {
        // Built apart from the shared pool, so a table that cannot be made returns before any part
        // of it is merged.
        CCapPool scanner;
        if (!scanner.MakeCapabilities(sQXDSCapDesc, QXDSCAPDESC_COUNT))
            return false;
        mCapPool->Merge(scanner);
    }
    mCapPool->SetFlatteningFunction(&CKelvQXDS::FlattenCapabilities);
    mCapPool->SetUnflatteningFunction(&CKelvQXDS::UnflattenCapabilities);

    CCapability* supported = mCapPool->GetCapability(CAP_SUPPORTEDCAPS);
    if (supported == nullptr)
        return false;
    // The limit is exclusive: an id of 0x7fff would still be listed, 0x8000 would not.
    for (int32_t i = 0; i < QXDSCAPDESC_COUNT; ++i)
        if (sQXDSCapDesc[i].id < kFirstCustomId)
            supported->WriteValue(sQXDSCapDesc[i].id, kCapCurrent);

    if (UsesMetricUnits()) {
        CCapability* paper = mCapPool->GetCapability(CCAP_KDIM_PAPERSIZE);
        if (paper == nullptr)
            return false;
        // The default is written along with the current value, so that a reset does not return to
        // the paper set by the table.
        paper->WriteValue(0, kCapDefault);
        paper->WriteValue(0, kCapCurrent);
    }

    const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference();
    // Emptied first, so sets from an earlier setup do not linger when the file has none. A stored
    // value that is not an array counts as absent.
    mUserGammaSets = qx::foundation::makeArray();
    if (prefs)
        if (const ArrayRef gammas = prefs->Get(kUserGammaDatasKey).array())
            mUserGammaSets = gammas;
    (*mPaperDictionary)[kOriginalPapersKey] = Value(LoadPaperTable());
    if (prefs)
        if (const ArrayRef custom = prefs->Get(kCustomPapersKey).array())
            (*mPaperDictionary)[kCustomPapersKey] = Value(custom);
    return true;
}

// The scanner goes in as a bare pointer that mDevice still owns, so it may be used only as long as
// that device exists.
bool CKelvQXDS::SetupUserInterfaceParameters(const DictionaryRef& params) {
    if (!CDataSource::SetupUserInterfaceParameters(params))
        return false;
    (*params)["ScannerObject"] = Value::pointer(mDevice.get());
    (*params)["SupportedPapers"] = Value(mPaperDictionary);
    (*params)[kUserGammaDatasKey] = Value(mUserGammaSets);
    return true;
}

// The first byte chooses the source: the as-opened mark takes the snapshot in memory, anything
// else is a name looked up in the preferences. The argument must not be null. An empty result
// means that there is nothing to compare, and CheckCapabilities then keeps the name.
std::optional<Bytes> CKelvQXDS::FavoriteRecord(const uint8_t* favoriteName) const {
    if (favoriteName[0] == kFavoriteAsOpened) {
        if (mOpenSnapshot.empty())
            return std::nullopt;
        return mOpenSnapshot;
    }
    const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference();
    const ArrayRef favorites = prefs ? prefs->Get(kFavoriteSettingsKey).array() : nullptr;
    if (!favorites)
        return std::nullopt;
    const std::string name = NameFromSlot(favoriteName);
    for (const Value& entry : *favorites) {
        const DictionaryRef favorite = entry.dictionary();
        const Value entryName = qx::foundation::lookup(favorite, "Name");
        if (entryName.string() == nullptr || *entryName.string() != name)
            continue;
        const std::optional<int32_t> version = StoredVersion(qx::foundation::lookup(favorite, "DataVersion"));
        const Value data = qx::foundation::lookup(favorite, "Data");
        // Only odd versions pass: 1 and 3 do, 2 does not. The first entry with the name decides,
        // so an unusable one ends the search even if another of the same name follows.
        if (!version || (*version & 1) == 0 || data.bytes() == nullptr)
            return std::nullopt;
        return *data.bytes();
    }
    return std::nullopt;
}

void CKelvQXDS::CheckCapabilities(bool enabling) {
    CCapPool* pool = mCapPool.get();
    if (pool == nullptr)
        return;
    uint8_t name[kNameSlotSize] = {};
    GetCapStrValue(pool, CCAP_KDIM_FAVORITENAME, name);
    // Enabling checks whatever name is set; at other times only the as-opened mark is checked, and
    // any other name is left alone.
    const bool checkFavorite = enabling ? name[0] != 0 : name[0] == kFavoriteAsOpened;
    if (!enabling && !checkFavorite)
        return;
    if (checkFavorite) {
        if (const std::optional<Bytes> record = FavoriteRecord(name)) {
            CCapPool favorite;
            // Starting from the current values makes whatever the record does not cover compare
            // equal, so only settings that the record changes can count as a difference.
            favorite.Merge(*pool);
            favorite.SetFlatteningFunction(&CKelvQXDS::FlattenCapabilities);
            favorite.SetUnflatteningFunction(&CKelvQXDS::UnflattenCapabilities);
            TwHandleOwner data(twHandleNew(record->size()));
            if (const TwHandleLock locked(data.get()); locked.bytes() != nullptr)
                std::copy(record->begin(), record->end(), locked.bytes());
            favorite.Unflatten(data.get(), kCapDataVersion);
            // The name inside the record may differ from the current one without any setting
            // having changed, so it is left out of the comparison.
            const uint16_t skip[] = {CCAP_KDIM_FAVORITENAME};
            if (!favorite.IsEqualToCapValues(*pool, skip, 1)) {
                const uint8_t cleared[kNameSlotSize] = {};
                SetCapStrValue(pool, CCAP_KDIM_FAVORITENAME, cleared);
            }
        }
    }
    // Comes after the comparison, which therefore still sees the -1, and runs whether or not a
    // favourite was named.
    if (enabling && GetCapSIntValue(pool, CCAP_KDI_PRESCAN) == -1)
        SetCapSIntValue(pool, CCAP_KDI_PRESCAN, 0);
}

} // namespace qxds
