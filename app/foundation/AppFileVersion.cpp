/*
 * Compares the format number of the build with the stamp in a settings store, and empties the
 * store when the two differ. Zero stands for a number that is missing or no integer.
 */
#include "app/foundation/AppFileVersion.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/UserDefaults.h"

#include <atomic>

namespace pgw {

namespace {

// Only the low 32 bits are kept, so 4294967297 reads as 1.
uint32_t stampOf(const Value* v) {
    if (!v) {
        return 0;
    }
    std::optional<int64_t> n = asInteger(*v);
    return n ? static_cast<uint32_t>(*n) : 0;
}

} // namespace

uint32_t AppFileVersion::currentFileVersion() {
    static std::atomic<uint32_t> remembered{0};
    if (uint32_t v = remembered.load()) {
        return v;
    }
    std::optional<Value> info = PgwUtilsMethod::objectFromInfoDict("KDCurrentFileVersion");
    uint32_t v = info ? stampOf(&*info) : 0;
    // Zero is not remembered, so the next call looks the key up again.
    if (v != 0) {
        remembered.store(v);
    }
    return v;
}

void AppFileVersion::saveFileVersionToFile(Dict& dict) {
    dict.insert_or_assign(kFileVersionKey, Value(currentFileVersion()));
}

void AppFileVersion::saveFileVersionToFile(UserDefaults& defaults) {
    defaults.setObject(kFileVersionKey, Value(currentFileVersion()));
}

uint32_t AppFileVersion::loadFileVersionFromFile(const Dict* dict) {
    return stampOf(find(dict, kFileVersionKey));
}

bool AppFileVersion::checkAndStamp(UserDefaults& defaults) {
    std::optional<Value> stamp = defaults.object(kFileVersionKey);
    // A stamp that is no integer is caught here, because stampOf() would make it 0, which could
    // equal a missing build version.
    if (stamp && asInteger(*stamp) && stampOf(&*stamp) == currentFileVersion()) {
        return false;
    }
    // Every key of the application goes, the plug-ins' and the agent's included.
    defaults.setPersistentDomain(Dict{{kFileVersionKey, Value(currentFileVersion())}});
    return true;
}

bool AppFileVersion::checkAppPlistIfDiffRemove() {
    static std::atomic<bool> checked{false};
    // Setting and testing in one step lets only one of several threads go on.
    if (checked.exchange(true)) {
        return false;
    }
    return checkAndStamp(*UserDefaults::standard());
}

} // namespace pgw
