// Recognition of the client application from its identity, and the quirk
// queries that the data source asks of the record.
#include "ClientApp.h"
#include "foundation/HostApplication.h"
#include "twain/PascalString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qxds {
namespace {

// How the manufacturer name is laid out in its field: behind a length byte, or as plain characters
// from byte 0. The expected client can depend on it, as the two Adobe Illustrator rows below show.
enum class Form { Pascal, CString };

TW_IDENTITY Identity(const char* manufacturer, const char* product, Form form = Form::Pascal) {
    // Zeroing the whole record matters for the C string form: the copy below takes no terminator
    // along, so the zero after the name comes from here.
    TW_IDENTITY identity{};
    if (form == Form::Pascal)
        qx::twain::SetPascalString(identity.Manufacturer, manufacturer);
    else
        std::memcpy(identity.Manufacturer, manufacturer, strnlen(manufacturer, sizeof identity.Manufacturer));
    // The product is written in Pascal form in both cases, so a different answer between two forms
    // can only come from the manufacturer.
    qx::twain::SetPascalString(identity.ProductName, product);
    return identity;
}

TEST(ClientApp, TheFirstMatchingRowOfTheTableNamesTheClient) {
    // Pins the size of the recognition table, so adding or removing a row fails here until the
    // cases below are looked at again.
    EXPECT_EQ(CLIENTAPP_COUNT, 8);
    const struct {
        const char* manufacturer;
        const char* product;
        Form form;
        int32_t id;
    } cases[] = {
        {"Apple Computer", "TWAINBridge", Form::Pascal, kClientTwainBridge},
        {"Apple Computer, Inc.", "Image Capture TWAIN", Form::Pascal, kClientImageCapture}, // row 2 before 3
        {"Apple Inc.", "Image Capture TWAIN", Form::Pascal, kClientImageCaptureTwain},
        {"Adobe Systems, Inc.", "Adobe Acrobat 9 Pro", Form::Pascal, kClientAcrobat}, // row 4 before 5
        {"Adobe Systems, Inc.", "Adobe Photoshop CS3", Form::Pascal, kClientPhotoshopCS3},
        {"Adobe Systems", "Adobe Illustrator", Form::Pascal, kClientAdobe},
        {"Adobe Systems", "Adobe Illustrator", Form::CString, kClientAdobeCString},
        {"Adobe Systems", "Adobe Acrobat", Form::CString, kClientAcrobat},
        {"Microsoft Corporation", "Microsoft Office", Form::Pascal, kClientMicrosoft},
        {"NewSoftInc", "ScanModule", Form::CString, kClientScanModule},
        {"Kelvar Devices", "Pagewick", Form::Pascal, kClientMaker},
        {"Kelvar Devices", "Adobe Photoshop CS3", Form::Pascal, kClientMaker},
        {"Kelvar Devices Imaging", "Pagewick", Form::Pascal, kClientOther},
        {"Kelvar", "Pagewick", Form::Pascal, kClientOther},
        {"", "Pagewick", Form::Pascal, kClientOther},
        {"Kelvar Devices", "Pagewick", Form::CString, kClientOther},
        {"Someone", "Something", Form::Pascal, kClientOther},
    };
    // The Kelvar rows mark the limits of one match: "Kelvar Devices" fits whatever the product,
    // but neither a longer name, a shorter one nor the C string form does.
    for (const auto& c : cases) {
        const TW_IDENTITY identity = Identity(c.manufacturer, c.product, c.form);
        EXPECT_EQ(CClientApp(&identity).ClientID(), c.id) << c.manufacturer << " / " << c.product;
    }
    // Without an identity the record can still be built and falls to the same answer as an unknown
    // client.
    EXPECT_EQ(CClientApp(nullptr).ClientID(), kClientOther);
}

TEST(ClientApp, FieldsAreReadWithinTheirSlot) {
    // A full Pascal field and a C string without terminator both end at the slot.
    TW_IDENTITY identity{};
    // 33 is the largest length that fits: one length byte and 33 characters fill the 34 bytes.
    identity.Manufacturer[0] = 33;
    std::memset(identity.Manufacturer + 1, 'x', 33);
    // The word lands on bytes 25 to 33, the very end of the field, so a reader that stops one byte
    // early misses it.
    std::memcpy(identity.Manufacturer + 34 - 9, "Microsoft", 9);
    // No byte here is zero, and the first one, 'M', would claim 77 characters if taken as a
    // length. Reading must stop at the field's end either way.
    std::memset(identity.ProductName, 'M', sizeof identity.ProductName);
    EXPECT_EQ(CClientApp(&identity).ClientID(), kClientOther) << "no Microsoft in the product";
    // Only the product changes between the two expectations, so the Microsoft client needs the
    // word in both fields.
    std::memcpy(identity.ProductName + 34 - 9, "Microsoft", 9);
    EXPECT_EQ(CClientApp(&identity).ClientID(), kClientMicrosoft);
}

TEST(ClientApp, QuirksFollowTheClient) {
    const struct {
        const char* manufacturer;
        const char* product;
        bool nextTransferRequest, disableDetectPageType;
    } cases[] = {
        {"Apple Computer", "TWAINBridge", false, true},
        {"Apple Computer, Inc.", "Image Capture", true, true},
        {"Apple", "Image Capture TWAIN", true, true},
        {"Adobe", "Adobe Reader", true, true},
        {"Adobe Systems, Inc.", "Adobe Photoshop CS3", true, true},
        {"Microsoft", "Microsoft Paint", false, true},
        {"Adobe", "Adobe Acrobat", false, true},
        {"NewSoftInc", "ScanModule", false, true},
        {"Kelvar Devices", "Pagewick", false, false},
        {"Someone", "Something", false, false},
    };
    // The two answers are independent: Microsoft Paint turns page type detection off but needs no
    // next transfer request, and unknown clients get false for both.
    for (const auto& c : cases) {
        const TW_IDENTITY identity = Identity(c.manufacturer, c.product);
        const CClientApp client(&identity);
        EXPECT_EQ(client.RequireNextTransferRequest(), c.nextTransferRequest) << c.product;
        EXPECT_EQ(client.IsDisableDetectPageType(), c.disableDetectPageType) << c.product;
    }
}

TEST(ClientApp, OneRecordAtATimeAndTheHostSaysWhetherItIsInTheBackground) {
    struct BackgroundHost : qx::foundation::IHostApplication {
        bool isBackgroundOnly() const override { return true; }
    } host;
    const TW_IDENTITY identity = Identity("NewSoftInc", "ScanModule");
    EXPECT_FALSE(CClientApp(&identity).IsBackgroundOnly());
    // The host is a local object known to the registry by its address, so the registration has to
    // be undone before the test returns.
    qx::foundation::SetHostApplication(&host);
    EXPECT_TRUE(CClientApp::Create(&identity)->IsBackgroundOnly());
    qx::foundation::SetHostApplication(nullptr);
    // The record made by Create stays current after the host is gone; clearing the host does not
    // touch it.
    EXPECT_EQ(CClientApp::Current()->ClientID(), kClientScanModule);
    EXPECT_EQ(CClientApp::Create(nullptr)->ClientID(), kClientOther) << "a new record replaces the old";
    // Ends the shared record, so that no client is left over for the next test.
    CClientApp::Destroy();
    EXPECT_EQ(CClientApp::Current(), nullptr);
}

} // namespace
} // namespace qxds
