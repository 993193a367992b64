// The scanner's data source opened on the simulated scanner with the
// window's controller built over its pool and device, offscreen, and a
// recorder of the notifications the window posts.
#pragma once

#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "DSWindowRegistration.h"
#include "LocalizedStrings.h"
#include "QXUIController.h"
#include "QtTestApp.h"
#include "ScannerSourceFixture.h"
#include "TagAccess.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "twain/CustomCapabilities.h"
#include "ui/ViewTag.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace qxds::test {

struct SPosted {
    std::string name;
    qx::foundation::Value object;
};

class UISource : public ScannerSource {
protected:
    void SetUp() override {
        qx::ui::test::application();
        ScannerSource::SetUp();
        ReloadLocalizedStrings();
        qxds::ui::RegisterWindowController();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        auto& centre = qx::foundation::NotificationCenter::defaultCenter();
        for (const char* name :
             {"XferReadyNotification", "CloseRequestNotification", "CloseDSOkayNotification",
              "DestroyImageRequestNotification", "ShowQXWindowNotification", "HideQXWindowNotification"})
            centre.addObserver(this, name, nullptr, [this](const qx::foundation::Notification& n) {
                posted.push_back({n.name, n.object});
                if (whilePosting)
                    whilePosting(n);
            });
    }
    void TearDown() override {
        controller.reset();
        qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
        ScannerSource::TearDown();
    }

    // A controller of the window over the open source's pool and scanner;
    // fromScan as the data source passes it.
    ComKelvarDevicesQxT72QXUIController& Make(bool fromScan) {
        controller = std::make_unique<ComKelvarDevicesQxT72QXUIController>();
        auto params = qx::foundation::makeDictionary({
            {"CapabiltyObject", qx::foundation::Value::pointer(Pool())},
            {"ScannerObject", qx::foundation::Value::pointer(Source()->Device())},
        });
        controller->setupMainUIWithParam(params, fromScan);
        // A change of the setting mode goes ahead as if the reset alert agreed.
        controller->setResetSettingsAlert([] { return 1; });
        return *controller;
    }

    // The unit as the device keeps it and as the preference palette shows
    // it: the scan area reads the palette's pop-up first.
    void SetUnit(int32_t unit) {
        SetCapSIntValue(Pool(), qx::twain::custom::CCAP_KDIM_UNIT, unit);
        if (QWidget* palette = controller ? controller->preferencePalette() : nullptr)
            qxds::ui::SetItemIntValue(palette, qxds::ui::kTagUnit, unit);
    }
    // The colour-mode and resolution pop-ups of the basic settings as the
    // pool now says: the filter parameters read the pop-ups.
    void ShowPoolInBasicPopups() {
        qxds::ui::BasicSettings& basic = controller->basicSettings();
        basic.buildColorModeControls();
        basic.updateColorModeControls();
        basic.updateResolutionControls();
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const SPosted& p : posted)
            names.push_back(p.name);
        return names;
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const SPosted& p : posted)
            n += p.name == name ? 1 : 0;
        return n;
    }
    const SPosted* Last(const std::string& name) const {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }
    static int64_t Mode(const SPosted* p) {
        return qx::foundation::lookup(p->object.dictionary(), qxds::ui::kScanModeKey).intValue();
    }
    static qx::foundation::Value Pending(const SPosted* p) {
        return qx::foundation::lookup(p->object.dictionary(), qxds::ui::kPendingImageCountKey);
    }
    static void RunLoopFor(double seconds) { qx::foundation::RunLoop::main().runFor(seconds); }

    std::unique_ptr<ComKelvarDevicesQxT72QXUIController> controller;
    std::vector<SPosted> posted;
    std::function<void(const qx::foundation::Notification&)> whilePosting;
};

} // namespace qxds::test
