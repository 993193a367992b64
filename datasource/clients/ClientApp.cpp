#include "ClientApp.h"

#include "foundation/HostApplication.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace qxds {

const SAppSignature sAppSignature[] = {
    {"Apple Computer", "TWAINBridge", kClientTwainBridge},
    {"Apple Computer, Inc.", "Image Capture", kClientImageCapture},
    {"Apple", "Image Capture TWAIN", kClientImageCaptureTwain},
    {"Adobe", "Adobe Acrobat", kClientAcrobat},
    {"Adobe Systems, Inc.", "Adobe Photoshop CS3", kClientPhotoshopCS3},
    {"Adobe", "Adobe", kClientAdobe},
    {"Microsoft", "Microsoft", kClientMicrosoft},
    {"NewSoftInc", "ScanModule", kClientScanModule},
};

std::unique_ptr<CClientApp> CClientApp::sClientApp;

namespace {

// The manufacturer that the maker's own applications give.
constexpr std::string_view kMakerName = "Kelvar Devices";
// A first byte up to this value is the length of a Pascal string.
constexpr uint8_t kLongestPascalPrefix = 33;

struct SIdentityText {
    std::string_view text;
    bool pascal;
};

// A Pascal string when the first byte could be its length, else a C string;
// either way read within the field.
SIdentityText FieldText(const TW_STR32& field) {
    const auto* chars = reinterpret_cast<const char*>(field);
    if (field[0] <= kLongestPascalPrefix) {
        const size_t length = std::min<size_t>(field[0], sizeof field - 1);
        return {std::string_view(chars + 1, length), true};
    }
    return {std::string_view(chars, strnlen(chars, sizeof field)), false};
}

} // namespace

CClientApp::CClientApp(const TW_IDENTITY* application) {
    mBackgroundOnly = qx::foundation::HostApplication().isBackgroundOnly() ? 1 : 0;
    if (application == nullptr)
        return;
    const SIdentityText manufacturer = FieldText(application->Manufacturer);
    const SIdentityText product = FieldText(application->ProductName);
    for (const SAppSignature& row : sAppSignature) {
        if (manufacturer.text.find(row.manufacturer) != std::string_view::npos &&
            product.text.find(row.productName) != std::string_view::npos) {
            mClientId = row.clientId;
            break;
        }
    }
    if (mClientId == kClientAdobe && !manufacturer.pascal)
        mClientId = kClientAdobeCString;
    // Only the maker's full name, as its applications send it, counts: an
    // empty name or a mere beginning of it is some other application.
    if (manufacturer.pascal && manufacturer.text == kMakerName)
        mClientId = kClientMaker;
}

CClientApp* CClientApp::Create(const TW_IDENTITY* application) {
    sClientApp = std::make_unique<CClientApp>(application);
    return sClientApp.get();
}

bool CClientApp::RequireNextTransferRequest() const {
    switch (mClientId) {
    case kClientImageCapture:
    case kClientImageCaptureTwain:
    case kClientAdobe:
    case kClientPhotoshopCS3:
        return true;
    default:
        return false;
    }
}

bool CClientApp::IsDisableDetectPageType() const {
    switch (mClientId) {
    case kClientTwainBridge:
    case kClientImageCapture:
    case kClientImageCaptureTwain:
    case kClientAdobe:
    case kClientPhotoshopCS3:
    case kClientMicrosoft:
    case kClientAcrobat:
    case kClientScanModule:
        return true;
    default:
        return false;
    }
}

} // namespace qxds

extern "C" const int32_t CLIENTAPP_COUNT = static_cast<int32_t>(std::size(qxds::sAppSignature));
