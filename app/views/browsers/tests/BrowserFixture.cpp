/*
 * Puts the state shared by the whole process into a known condition around a browser test, and
 * builds the small models and bitmaps that tests feed in. SetUp gives the main run loop the
 * fixture's manual clock; advance moves that clock and then services the loop, so delayed work
 * comes due without real waiting. The panel context, icon cache, field editor and tools are
 * reached through static calls, so TearDown resets them or they would leak into the next test.
 */
#include "BrowserFixture.h"

#include "foundation/RunLoop.h"

#include <cmath>

namespace pgw::test {

void BrowserTest::SetUp() {
    qx::ui::test::application();
    FoundationTest::SetUp();
    qx::foundation::RunLoop::main().setClock(clock_);
    PanelIBCell::setContext({});
    PanelIBCell::clearIconCache();
}

void BrowserTest::TearDown() {
    PanelIBView::hideFieldEditor();
    PanelIBView::hideTools(nullptr);
    PanelIBCell::setContext({});
    PanelIBCell::clearIconCache();
    // The manual clock dies with the fixture, so the loop has to let go of it here.
    qx::foundation::RunLoop::main().setClock(qx::foundation::Clock::steady());
    FoundationTest::TearDown();
}

std::shared_ptr<InputModel> BrowserTest::input(const std::string& title, int32_t colour) {
    auto m = std::make_shared<InputModel>();
    m->scnStColorType = colour;
    m->setDispTitle(title);
    return m;
}

std::shared_ptr<OutputModel> BrowserTest::output(const std::string& title, const std::string& pluginID) {
    auto m = std::make_shared<OutputModel>();
    m->pluginID.set(pluginID);
    m->setDispTitle(title);
    return m;
}

std::shared_ptr<JobModel> BrowserTest::job(const std::string& title, int outputs) {
    auto m = std::make_shared<JobModel>();
    m->jobInputModel_List.set({input("in")});
    std::vector<std::shared_ptr<OutputModel>> list;
    for (int i = 0; i < outputs; ++i) {
        list.push_back(output("out" + std::to_string(i)));
    }
    m->jobOutputModel_List.set(list);
    m->setDispTitle(title);
    return m;
}

void BrowserTest::setPluginValues(std::map<std::pair<std::string, int32_t>, Value> values) {
    PanelIBCell::setContext({[values](const std::string& id, int32_t type) -> std::optional<Value> {
                                 auto it = values.find({id, type});
                                 return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
                             },
                             {}});
}

void BrowserTest::advance(double seconds) {
    clock_.advance(seconds);
    qx::ui::test::serviceRunLoop();
}

BitmapRef flatThumbnail(int width, int height, int bitsPerPixel, uint8_t level) {
    auto thumb = std::make_shared<Bitmap>();
    thumb->width = width;
    thumb->height = height;
    thumb->bitsPerPixel = bitsPerPixel;
    // One-bit rows round up to whole bytes: a width of 30 gives 37 / 8 = 4.
    thumb->bytesPerRow = bitsPerPixel == 1 ? (width + 7) / 8 : width * bitsPerPixel / 8;
    thumb->pixels.assign(size_t(thumb->bytesPerRow) * size_t(height), level);
    return thumb;
}

QRgb pixelUp(const QImage& image, double x, double y) {
    // Image rows run downwards, so y is flipped: at height 140, y = 0.5 reads row 139, the bottom
    // one.
    return image.pixel(int(std::floor(x)), int(std::floor(image.height() - y)));
}

} // namespace pgw::test
