// The application that opened the data source, recognised from its TWAIN
// identity: a few behaviours of the data source adapt to particular clients.
#pragma once

#include "DSExport.h"
#include "twain/Twain.h"

#include <cstdint>
#include <memory>

namespace qxds {

// Client ids of the recognition table, and the two given by other rules.
enum EClientId : int32_t {
    kClientOther = 0,
    kClientTwainBridge = 1,
    kClientImageCapture = 2,
    kClientImageCaptureTwain = 3,
    kClientAdobe = 4,
    kClientPhotoshopCS3 = 5,
    kClientMicrosoft = 6,
    kClientAcrobat = 7,
    kClientAdobeCString = 8, // an Adobe application whose manufacturer is a C string
    kClientScanModule = 9,
    kClientMaker = 10, // the maker's own applications
};

struct SAppSignature {
    const char* manufacturer; // contained in the identity's Manufacturer
    const char* productName;  // contained in the identity's ProductName
    int32_t clientId;
};

extern const SAppSignature sAppSignature[];

class CClientApp {
public:
    // Recognises the application; a null identity is client 0.  The host
    // tells whether it runs in the background only.
    explicit CClientApp(const TW_IDENTITY* application);

    int32_t ClientID() const { return mClientId; }
    bool IsBackgroundOnly() const { return mBackgroundOnly != 0; }
    // Each further page is announced with a new transfer-ready callback.
    bool RequireNextTransferRequest() const;
    // Automatic page-type detection is switched off when such a client
    // enables the source without the window.
    bool IsDisableDetectPageType() const;

    // The client of the open data source, or null.
    static CClientApp* Current() { return sClientApp.get(); }
    // Makes the record of a newly opened source, replacing the previous one.
    static CClientApp* Create(const TW_IDENTITY* application);
    static void Destroy() { sClientApp.reset(); }

private:
    static std::unique_ptr<CClientApp> sClientApp;

    int32_t mClientId = kClientOther;
    uint8_t mBackgroundOnly = 0;
};

} // namespace qxds

extern "C" {
QXDS_EXPORT extern const int32_t CLIENTAPP_COUNT;
}
