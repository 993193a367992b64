// Browsers under test: a private home with English texts and the source
// tree's resources, the Qt application, a manual clock on the main run loop,
// and panels made to order.
#pragma once

#include "BrowserDataSource.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"
#include "foundation/Clock.h"

#include <QImage>

#include <map>
#include <memory>
#include <string>

namespace pgw::test {

class BrowserTest : public FoundationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::shared_ptr<InputModel> input(const std::string& title, int32_t colour = 1);
    static std::shared_ptr<OutputModel> output(const std::string& title, const std::string& pluginID = "");
    static std::shared_ptr<JobModel> job(const std::string& title, int outputs);

    // Plug-in answers by (ID, value type).
    void setPluginValues(std::map<std::pair<std::string, int32_t>, Value> values);
    // Runs what the main run loop has due after `seconds` more.
    void advance(double seconds);

    qx::foundation::ManualClock clock_{100.0};
};

// A thumbnail of one grey level, as the transfer worker hands it over.
BitmapRef flatThumbnail(int width, int height, int bitsPerPixel, uint8_t level = 0x80);

// The colour at a point of an image, in y-up points of a tile rendered at scale 1.
QRgb pixelUp(const QImage& image, double x, double y);

} // namespace pgw::test
