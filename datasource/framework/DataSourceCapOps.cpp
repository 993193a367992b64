// The capability operations of the data source: get, get current, get
// default, reset and set, each through the capability's handler when it has
// one.
#include "CapOneValue.h"
#include "DataSource.h"
#include "GeneralCapabilities.h"
#include "twain/TwainHandle.h"

#include <vector>

namespace qxds {

// The first row with the id wins. Null is an ordinary result, not an error: RunGetHandler then
// leaves the answer to the generic container, SetCapability goes on to the capability itself, and
// SyncCapability does nothing.
CapHandler CDataSource::GetCapHandler(TW_UINT16 id) const {
    for (int32_t i = 0; i < CAPHANDLERS_COUNT; ++i)
        if (sGeneralCapHandlers[i].id == id)
            return sGeneralCapHandlers[i].handler;
    return nullptr;
}

// The new pool is filled completely before it replaces mCapPool, so a failed call leaves the
// previous pool, or none, in place.
bool CDataSource::SetupCapabilities() {
    auto pool = std::make_unique<CCapPool>();
    if (!pool->MakeCapabilities(sGeneralCapDesc, CAPDESC_COUNT))
        return false;
    mCapPool = std::move(pool);
    return true;
}

// Looks the capability up under the id CapID returns, which an override may make different from
// request->Cap; the record keeps the application's id. Callers must use the three outputs only
// after TWRC_SUCCESS, since a failed state or record check returns before they are written.
TW_UINT16 CDataSource::BeginCapRequest(TW_MEMREF data, int32_t lowestState, int32_t highestState,
                                       TW_CAPABILITY** request, TW_UINT16* poolId, CCapability** capability) {
    if (CheckRequest(lowestState, highestState, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    *request = static_cast<TW_CAPABILITY*>(data);
    *poolId = CapID((*request)->Cap);
    *capability = mCapPool ? mCapPool->GetCapability(*poolId) : nullptr;
    if (*capability == nullptr)
        return SetConditionCode(TWCC_CAPUNSUPPORTED, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// Returns a condition code, not a return code, so callers pass a failure on to SetConditionCode.
// TWCC_SUCCESS with handled still 0 means that the caller has to supply the answer.
TW_UINT16 CDataSource::RunGetHandler(TW_UINT16 poolId, TW_CAPABILITY* request, CCapability* object,
                                     TW_UINT16* handled) {
    *handled = 0;
    // Whatever the application left in the record is not an answer.
    request->hContainer = nullptr;
    if (CapHandler handler = GetCapHandler(poolId))
        return (this->*handler)(MSG_GET, request, object, handled);
    return TWCC_SUCCESS;
}

TW_UINT16 CDataSource::AnswerWith(TW_CAPABILITY* request, const CCapability* answer, bool handled) {
    if (!handled && answer != nullptr) {
        request->ConType = answer->GetContainerType();
        request->hContainer = answer->CreateNativeContainer();
    }
    // One test covers three cases: a handler that claimed the answer but left no container, a
    // missing answer object, and a container that could not be created. It relies on RunGetHandler
    // having cleared hContainer first.
    if (request->hContainer == nullptr)
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// The handler is given the pool's own object, and the container is made from that object after the
// handler ran, so a change the handler makes to it shows in the answer.
TW_UINT16 CDataSource::GetCapability(TW_IDENTITY*, TW_MEMREF data) {
    TW_CAPABILITY* request = nullptr;
    TW_UINT16 poolId = 0;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, 5, &request, &poolId, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    TW_UINT16 handled = 0;
    if (const TW_UINT16 cc = RunGetHandler(poolId, request, capability, &handled); cc != TWCC_SUCCESS)
        return SetConditionCode(cc, TWRC_FAILURE);
    return AnswerWith(request, capability, handled != 0);
}

namespace {

// A read-only one-value of the property's item, or, for an array, which has
// no single item, a copy of its whole list.
std::unique_ptr<CCapability> OneItemOf(const CCapability& capability, ECapProperty property) {
    if (capability.GetContainerType() == TWON_ARRAY)
        return capability.Duplicate();
    std::vector<uint8_t> item(capability.GetItemSize(), 0);
    capability.GetValue(item.data(), property);
    return std::make_unique<CCapOneValue>(capability.GetItemType(), true, item.data(), item.data());
}

} // namespace

// For a default or a reset the handler works on a separate copy that already holds the wanted
// item, so it answers for that item and not for whatever the pool object has as current. A reset
// changes the pool object first, and the copy is then taken from its current value.
TW_UINT16 CDataSource::AnswerCapProperty(TW_MEMREF data, int32_t highestState, ECapProperty property,
                                         bool reset) {
    TW_CAPABILITY* request = nullptr;
    TW_UINT16 poolId = 0;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, highestState, &request, &poolId, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (reset)
        capability->Reset();
    TW_UINT16 handled = 0;
    std::unique_ptr<CCapability> answer;
    if (property == kCapCurrent && !reset) {
        // The handler may bring a value that mirrors other capabilities up to
        // date, so the current value is read after it ran.
        if (const TW_UINT16 cc = RunGetHandler(poolId, request, capability, &handled); cc != TWCC_SUCCESS)
            return SetConditionCode(cc, TWRC_FAILURE);
        if (!handled)
            answer = OneItemOf(*capability, property);
    } else {
        answer = OneItemOf(*capability, property);
        if (!answer)
            return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
        if (const TW_UINT16 cc = RunGetHandler(poolId, request, answer.get(), &handled); cc != TWCC_SUCCESS)
            return SetConditionCode(cc, TWRC_FAILURE);
    }
    return AnswerWith(request, answer.get(), handled != 0);
}

TW_UINT16 CDataSource::GetCurrentCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 5, kCapCurrent, false);
}

TW_UINT16 CDataSource::GetDefaultCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 5, kCapDefault, false);
}

// Allowed in state 1 only, unlike the two reads above, because it changes the value in the pool.
TW_UINT16 CDataSource::ResetCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 1, kCapCurrent, true);
}

// The handler comes first and can end the operation in two ways: a condition code refuses the
// value, and the handled flag says that it is already stored. Otherwise the capability checks and
// takes the container itself.
TW_UINT16 CDataSource::SetCapability(TW_IDENTITY*, TW_MEMREF data) {
    TW_CAPABILITY* request = nullptr;
    TW_UINT16 poolId = 0;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, 1, &request, &poolId, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (CapHandler handler = GetCapHandler(poolId)) {
        TW_UINT16 handled = 0;
        const TW_UINT16 cc = (this->*handler)(MSG_SET, request, capability, &handled);
        if (cc != TWCC_SUCCESS)
            return SetConditionCode(cc, TWRC_FAILURE);
        if (handled)
            return TWRC_SUCCESS;
    }
    const TW_UINT16 cc = capability->AcceptsNativeContainer(request->ConType, request->hContainer);
    if (cc != TWCC_SUCCESS)
        return SetConditionCode(cc, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// Feeds the capability's own value back through its set handler, as if the application had set it,
// so that the handler's side effects are repeated. The id is used as the pool id, without CapID,
// and the handler's result is dropped: a refusal neither reaches the caller nor sets the condition
// code here.
void CDataSource::SyncCapability(TW_UINT16 id) {
    CCapability* capability = mCapPool ? mCapPool->GetCapability(id) : nullptr;
    CapHandler handler = GetCapHandler(id);
    if (capability == nullptr || handler == nullptr)
        return;
    TwHandleOwner container(capability->CreateNativeContainer());
    if (container.get() == nullptr)
        return;
    TW_CAPABILITY request{id, capability->GetContainerType(), container.get()};
    TW_UINT16 handled = 0;
    (this->*handler)(MSG_SET, &request, capability, &handled);
}

} // namespace qxds
