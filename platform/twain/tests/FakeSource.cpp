// A stand-in data source: answers its identity, opens and closes, fails an
// open when the application asks it to, and sends the callback named by the
// message of a DAT_USERINTERFACE request.
#include "twain/PascalString.h"
#include "twain/Twain.h"
#include "twain/TwainDSM.h"

#include <cstring>

namespace {

TW_IDENTITY sIdentity{};
TW_UINT16 sConditionCode = TWCC_SUCCESS;
// An application whose ProductName is this makes the open fail.
constexpr const char* kRefusedClient = "refuse";
constexpr TW_UINT16 kRefusedCondition = TWCC_MAXCONNECTIONS;

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_GET) {
        auto* caller = static_cast<TW_IDENTITY*>(data);
        const TW_UINT32 id = caller->Id;
        std::memset(caller, 0, sizeof *caller);
        caller->Id = id;
        caller->ProtocolMajor = 1;
        caller->ProtocolMinor = 9;
        qx::twain::SetPascalString(caller->ProductName, FAKE_SOURCE_NAME);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        if (qx::twain::GetPascalString(origin->ProductName) == kRefusedClient) {
            sConditionCode = kRefusedCondition;
            return TWRC_FAILURE;
        }
        sIdentity = *static_cast<TW_IDENTITY*>(data);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS)
        return TWRC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = sConditionCode;
        sConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        TW_CALLBACK callback{nullptr, 0, static_cast<TW_INT16>(msg)};
        return DSM_Entry(&sIdentity, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback);
    }
    sConditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}
