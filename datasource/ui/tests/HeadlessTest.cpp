// A host without a display: enabling with the window fails with the
// low-memory condition, no Qt application is made (Qt would end the host),
// and a scan without the window goes on without a progress window.
#include "DSWindowRegistration.h"
#include "ScannerSourceFixture.h"

#include <QCoreApplication>

namespace qxds::test {
namespace {

class Headless : public ScannerSource {
protected:
    void SetUp() override {
        ScannerSource::SetUp();
        qxds::ui::RegisterWindowController();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    void TearDown() override {
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
        ScannerSource::TearDown();
    }
};

TEST_F(Headless, EnablingWithTheWindowFailsAndTheHostLivesOn) {
    TW_USERINTERFACE ui{1, 0, nullptr};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_LOWMEMORY);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(Source()->UIController(), nullptr);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_LOWMEMORY);
}

TEST_F(Headless, AScanWithoutTheWindowStillAnnouncesItsPage) {
    ASSERT_EQ(SetInt(CAP_INDICATORS, 1), TWRC_SUCCESS);
    ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    EXPECT_EQ(Callbacks(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
}

} // namespace
} // namespace qxds::test
