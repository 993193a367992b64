// The operations the data source answers, by data group, data argument type
// and message; everything else fails with TWCC_BADPROTOCOL.
#include "DataSource.h"

#include <iterator>

namespace qxds {

namespace {

using DS = CDataSource;

// The rows point to virtual methods, so a call through one reaches the derived class's override,
// and a model that changes an operation needs no row of its own. No triplet appears twice, so the
// order of the rows does not affect which handler is found.
constexpr STripletHandler sTripletHandlers[] = {
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, &DS::GetIdentity},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &DS::OpenDS},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &DS::CloseDS},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &DS::EnableDS},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &DS::EnableDSUIOnly},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &DS::DisableDS},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, &DS::GetCapability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &DS::GetCurrentCapability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, &DS::GetDefaultCapability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &DS::ResetCapability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, &DS::SetCapability},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &DS::PendingEndXfers},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &DS::GetPendingXfers},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &DS::ResetPendingXfers},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &DS::SetupMemXfer},
    {DG_CONTROL, DAT_STATUS, MSG_GET, &DS::GetStatus},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, &DS::GetXferGroup},
    {DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &DS::GetDeviceEvent},
    {DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, &DS::PassThru},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &DS::GetImageLayout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &DS::GetDefaultImageLayout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &DS::ResetImageLayout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &DS::SetImageLayout},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &DS::GetImageInfo},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &DS::ImageMemXfer},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &DS::ImageNativeXfer},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &DS::ImageFileXfer},
};

} // namespace

// All three parts must match, since MSG_GET alone occurs under many argument types: with
// DAT_CAPABILITY it gives GetCapability, with DAT_STATUS it gives GetStatus. Null means that the
// operation is not in the table, so a caller must test the result before calling through it.
TripletHandler CDataSource::GetTripletHandler(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const {
    for (const STripletHandler& row : sTripletHandlers)
        if (row.dg == dg && row.dat == dat && row.msg == msg)
            return row.handler;
    return nullptr;
}

} // namespace qxds

// Taken from the array itself, so it follows when a row is added or removed. It has to stay in the
// same source file as the table, whose unnamed namespace hides it from others.
extern "C" const int32_t TRIPLETHANDLER_COUNT = static_cast<int32_t>(std::size(qxds::sTripletHandlers));
