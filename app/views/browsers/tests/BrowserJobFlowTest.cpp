// A click on a job panel reaches the controller's job flow.
#include "BrowserJobFlow.h"
#include "BrowserFixture.h"

#include <QTest>

namespace pgw::test {
namespace {

class RecordingView final : public AppMainView {
public:
    void endProcWindow() override { ++starts; }
    int starts = 0; // every start of a scan job first takes the progress window down
};

class BrowserJobFlowTest : public BrowserTest {};

TEST_F(BrowserJobFlowTest, AJobPanelClickStartsTheJobFlow) {
    auto model = std::make_shared<AppModel>();
    model->jobModel_List.set({job("J0", 1), job("J1", 1)});
    PanelIBCell::createPanelImageWithList(model->jobModel_List.get(), 1);
    auto view = std::make_shared<RecordingView>();
    AppMainCntlr::Options options;
    options.appModel = model;
    options.view = view;
    auto controller = AppMainCntlr::create(options);

    BrowserDataSource::Hooks hooks;
    hooks.executeScan = jobFlowStart(controller);
    BrowserDataSource source(model, nullptr, hooks);
    QWidget window;
    window.resize(700, 400);
    auto* jobs = new PanelIBView(&window);
    jobs->setGeometry(0, 0, 700, 400);
    jobs->setCellSize(QSizeF(280, 140));
    auto* inputs = new PanelIBView(&window);
    source.setBrowsers(inputs, nullptr, jobs, nullptr);
    window.show();
    jobs->reloadData();

    source.panelIBViewClickCellNotification(static_cast<KdIBView*>(inputs), 0);
    EXPECT_EQ(view->starts, 0);
    QTest::mouseClick(jobs->viewport(), Qt::LeftButton, {},
                      jobs->viewportRect(jobs->itemFrameAtIndex(1)).center().toPoint());
    EXPECT_EQ(view->starts, 1);
    for (int i = 0; i < 6; ++i) {
        advance(0); // no scanner: the flow retries a few times and gives up
    }
    controller->shutdown();
}

} // namespace
} // namespace pgw::test
