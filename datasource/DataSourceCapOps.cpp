// The capability operations of the data source: get, get current, get
// default, reset and set, each through the capability's handler when it has
// one.
#include "CapArray.h"
#include "CapOneValue.h"
#include "DataSource.h"
#include "GeneralCapabilities.h"
#include "twain/TwainHandle.h"

#include <vector>

namespace qxds {

// The base source has no handlers, so its null sends every operation here down the plain container
// path; a derived source overrides it.
CapHandler CDataSource::GetCapHandler(TW_UINT16) const {
    return nullptr;
}

// The pool is filled before it is installed, so a failed MakeCapabilities leaves mCapPool as it
// was.
bool CDataSource::SetupCapabilities() {
    auto pool = std::make_unique<CCapPool>();
    if (!pool->MakeCapabilities(sGeneralCapDesc, CAPDESC_COUNT))
        return false;
    mCapPool = std::move(pool);
    return true;
}

// The out pointers are filled only once CheckRequest succeeds, so callers start them as null and
// must not use them after a failure. CapID may map the asked id to another for the lookup, while
// request->Cap keeps the asked id, by which handlers are then found.
TW_UINT16 CDataSource::BeginCapRequest(TW_MEMREF data, int32_t lowestState, int32_t highestState,
                                       TW_CAPABILITY** request, CCapability** capability) {
    if (CheckRequest(lowestState, highestState, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    *request = static_cast<TW_CAPABILITY*>(data);
    *capability = mCapPool ? mCapPool->GetCapability(CapID((*request)->Cap)) : nullptr;
    if (*capability == nullptr)
        return SetConditionCode(TWCC_CAPUNSUPPORTED, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// answer supplies the default container, while handlerObject is what a handler works on; the two
// differ when the current value is asked for.
TW_UINT16 CDataSource::AnswerCapRequest(TW_CAPABILITY* request, CCapability* answer,
                                        CCapability* handlerObject) {
    TW_UINT16 handled = 0;
    if (CapHandler handler = GetCapHandler(request->Cap)) {
        const TW_UINT16 cc = (this->*handler)(MSG_GET, request, handlerObject, &handled);
        if (cc != TWCC_SUCCESS)
            return SetConditionCode(cc, TWRC_FAILURE);
    }
    // A handler that succeeds but leaves handled at 0 has not answered the request, so the
    // container still comes from answer.
    if (!handled) {
        request->ConType = answer->GetContainerType();
        request->hContainer = answer->CreateNativeContainer();
    }
    // Covers both paths: a container that could not be created, and a handler that claimed the
    // request without leaving one.
    if (request->hContainer == nullptr)
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::AnswerOneItem(TW_CAPABILITY* request, CCapability* capability, ECapProperty property,
                                     bool handlerGetsPoolObject) {
    // An array has no current or default item: it answers with its list.
    std::unique_ptr<CCapability> answer;
    if (capability->GetContainerType() == TWON_ARRAY) {
        answer = capability->Duplicate();
    } else {
        std::vector<uint8_t> item(capability->GetItemSize(), 0);
        capability->GetValue(item.data(), property);
        answer = std::make_unique<CCapOneValue>(capability->GetItemType(), true, item.data(), item.data());
    }
    if (!answer)
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    // answer is local, so the native container must be made inside this call, before the temporary
    // object goes.
    return AnswerCapRequest(request, answer.get(), handlerGetsPoolObject ? capability : answer.get());
}

TW_UINT16 CDataSource::GetCapability(TW_IDENTITY*, TW_MEMREF data) {
    TW_CAPABILITY* request = nullptr;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, 5, &request, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    return AnswerCapRequest(request, capability, capability);
}

TW_UINT16 CDataSource::AnswerCapProperty(TW_MEMREF data, int32_t highestState, ECapProperty property,
                                         bool reset) {
    TW_CAPABILITY* request = nullptr;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, highestState, &request, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    // The reset comes before the item is read, so the reply carries the current value that results
    // from it. A handler sees MSG_GET here too, not a reset message.
    if (reset)
        capability->Reset();
    // Only the current-value request hands its handler the pool's object.
    const bool handlerGetsPoolObject = property == kCapCurrent && !reset;
    return AnswerOneItem(request, capability, property, handlerGetsPoolObject);
}

TW_UINT16 CDataSource::GetCurrentCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 5, kCapCurrent, false);
}

TW_UINT16 CDataSource::GetDefaultCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 5, kCapDefault, false);
}

TW_UINT16 CDataSource::ResetCapability(TW_IDENTITY*, TW_MEMREF data) {
    return AnswerCapProperty(data, 1, kCapCurrent, true);
}

TW_UINT16 CDataSource::SetCapability(TW_IDENTITY*, TW_MEMREF data) {
    TW_CAPABILITY* request = nullptr;
    CCapability* capability = nullptr;
    if (BeginCapRequest(data, 1, 1, &request, &capability) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    // The handler goes first: it can refuse with a condition code, finish the job by setting
    // handled, or leave handled at 0 so that the capability takes the container itself.
    if (CapHandler handler = GetCapHandler(request->Cap)) {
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

// Runs the handler as if an application had just set the present value, so that its side effects
// match it. The handler's result is dropped, and id is used as given, without CapID.
void CDataSource::SyncCapability(TW_UINT16 id) {
    CCapability* capability = mCapPool ? mCapPool->GetCapability(id) : nullptr;
    CapHandler handler = GetCapHandler(id);
    if (capability == nullptr || handler == nullptr)
        return;
    // The owner keeps the handle until after the handler call; request only borrows it.
    TwHandleOwner container(capability->CreateNativeContainer());
    if (container.get() == nullptr)
        return;
    TW_CAPABILITY request{id, capability->GetContainerType(), container.get()};
    TW_UINT16 handled = 0;
    (this->*handler)(MSG_SET, &request, capability, &handled);
}

} // namespace qxds
