// The scanner's data source talks to the user: error alerts, the continue
// alert of continuous scanning and the roller and pad reminder.
#include "Alerts.h"
#include "ClientApp.h"
#include "DataSourcePreferences.h"
#include "KelvQXDS.h"
#include "NullDSWindow.h"
#include "device/CKelvQX.h"

namespace qxds {

namespace {

inline constexpr const char* kExchangeRollerCountKey = "ExchangeRollerCount";
inline constexpr const char* kExchangePadCountKey = "ExchangePadCount";
inline constexpr const char* kCheckErrorMessageKey = "CheckErrorMessage";
// Pages after which the feed roller and the separation pad wear out.
inline constexpr uint32_t kDefaultExchangeRollerCount = 200000;
inline constexpr uint32_t kDefaultExchangePadCount = 10000;

// The window of a source without a user interface of its own.
IDSWindow& ProcessNullWindow() {
    static CNullDSWindow window;
    return window;
}

// Where an alert goes: the window controller, else a window made for the
// alert (kept in made) when a window class exists, else the null window.
IDSWindow& WindowForAlert(IDSWindow* controller, std::unique_ptr<IDSWindow>& made) {
    if (controller != nullptr)
        return *controller;
    if (const DSWindowFactory factory = LookupDSWindowClass(kDSWindowClassName))
        made = factory();
    return made ? *made : ProcessNullWindow();
}

bool IsBackgroundOnlyClient() {
    const CClientApp* client = CClientApp::Current();
    return client != nullptr && client->IsBackgroundOnly();
}

// A stored threshold: a non-negative whole number, else the default.
uint32_t Threshold(const std::optional<qx::foundation::PropertyList>& prefs, const char* key,
                   uint32_t fallback) {
    if (!prefs)
        return fallback;
    const qx::foundation::Value value = prefs->Get(key);
    if (!value.isNumber() || value.intValue() < 0 || value.intValue() > int64_t{UINT32_MAX})
        return fallback;
    return static_cast<uint32_t>(value.intValue());
}

} // namespace

TW_UINT16 CKelvQXDS::ShowAlert(uint32_t code) {
    std::unique_ptr<IDSWindow> madeForAlert;
    SAlertPresentation presentation;
    presentation.window = &WindowForAlert(mUIController.get(), madeForAlert);
    presentation.backgroundOnly = IsBackgroundOnlyClient();
    presentation.makersStyle = ClientID() == kClientMaker;
    const TW_UINT16 rc = RunErrorAlert(presentation, code);
    mConditionCode = TWCC_SUCCESS;
    return rc;
}

int32_t CKelvQXDS::ShowContinueModeAlert(uint32_t code) {
    std::unique_ptr<IDSWindow> madeForAlert;
    IDSWindow& window = WindowForAlert(mUIController.get(), madeForAlert);
    KeyStatusReader readKeys;
    if (CKelvQX* device = mDevice.get())
        readKeys = [device](uint32_t* keys) {
            *keys = 0;
            return device->GetStatus("OperationpanelEZKeyStatus", keys);
        };
    const int32_t tag = RunContinueAlert(window, code, readKeys);
    const int32_t answer = tag == kContinueTagStart ? 2 : tag == kContinueTagKeep ? 0 : 3;
    if (mDevice) {
        mDevice->SetScannerError(0);
        mDevice->Refresh();
    }
    mConditionCode = TWCC_SUCCESS;
    return answer;
}

void CKelvQXDS::ShowRollerExchangeAlert() {
    const DSWindowFactory factory = LookupDSWindowClass(kDSWindowClassName);
    if (factory == nullptr || mUIController || !mRollerAlertDue)
        return;
    const std::optional<qx::foundation::PropertyList> prefs = GetDataSourcePreference();
    const uint32_t rollerThreshold = Threshold(prefs, kExchangeRollerCountKey, kDefaultExchangeRollerCount);
    const uint32_t padThreshold = Threshold(prefs, kExchangePadCountKey, kDefaultExchangePadCount);
    const bool checkTexts =
        prefs && prefs->Get(kCheckErrorMessageKey).isBool() && prefs->Get(kCheckErrorMessageKey).boolValue();

    if (mDevice) {
        char info[97] = {};
        uint32_t counts[3] = {};
        if (mDevice->GetStatus("ScannerInfo", info) == 0 && mDevice->GetStatus("ServiceData", counts) == 0) {
            const bool backgroundOnly = IsBackgroundOnlyClient();
            const auto remind = [&](bool isPad) {
                if (std::unique_ptr<IDSWindow> window = factory())
                    window->runModalRollerExchangeAlert(isPad, backgroundOnly);
            };
            if (counts[1] >= rollerThreshold)
                remind(false);
            if (counts[2] >= padThreshold)
                remind(true);
        }
    }
    mRollerAlertDue = false;
    if (checkTexts)
        for (const uint32_t code : kCheckErrorOrder)
            ShowAlert(code);
}

} // namespace qxds
