// twscan takes generated pages from the test module by every transfer, and
// independent readers (netpbm's and libjpeg's tools, GraphicsMagick for the
// picture) decode the files to the pixels the module made.
#include "TestPage.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <semaphore.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qxds::testpage::Sample;
using twscan_test::LockName;
using twscan_test::RunCommand;
using twscan_test::ToolRun;

// A decoded image as red, green and blue bytes.
struct Rgb {
    // Pixels are stored row by row, three bytes each, so component c of pixel (x, y) is at 3 * (y
    // * width + x) + c.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Reads the portable bitmap, gray map or pixmap a decoder printed.
bool ParsePnm(const std::string& data, Rgb* image) {
    std::istringstream in(data);
    std::string magic;
    // A P4 header carries no maximum value, so this stays 1 for bitmaps and is read from the
    // header for the other kinds.
    uint32_t maxValue = 1;
    in >> magic >> image->width >> image->height;
    if (magic != "P4")
        in >> maxValue;
    // Exactly one whitespace byte parts the header from the pixels. Skipping whitespace freely
    // could swallow pixel bytes that happen to look like it.
    in.get();
    // A header cut short leaves the stream failed and is refused here, before tellg, which would
    // return -1. Requiring 255 for gray and colour means that each sample is one byte.
    if (!in || maxValue != (magic == "P4" ? 1u : 255u))
        return false;
    const size_t start = static_cast<size_t>(in.tellg());
    const size_t count = size_t{image->width} * image->height;
    image->pixels.assign(3 * count, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + start;
    const size_t available = data.size() - start;
    if (magic == "P4") {
        // Bitmap rows are padded to whole bytes: 300 pixels take (300 + 7) / 8 = 38 bytes, with
        // the last 4 bits unused.
        const size_t rowBytes = (image->width + 7) / 8;
        if (available < rowBytes * image->height)
            return false;
        for (uint32_t y = 0; y < image->height; ++y)
            for (uint32_t x = 0; x < image->width; ++x) {
                // The leftmost pixel is in a byte's highest bit, and a set bit is black. Pixel x =
                // 10 is in byte 1 and is shifted down by 7 - 2 = 5.
                const bool black = (bytes[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                for (int c = 0; c < 3; ++c)
                    image->pixels[3 * (size_t{y} * image->width + x) + c] = black ? 0 : 255;
            }
    } else if (magic == "P5") {
        if (available < count)
            return false;
        // Gray is spread over all three components so that Compare can treat every kind of image
        // alike.
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                image->pixels[3 * i + c] = bytes[i];
    } else if (magic == "P6") {
        if (available < 3 * count)
            return false;
        std::copy(bytes, bytes + 3 * count, image->pixels.begin());
    } else {
        return false;
    }
    return true;
}

// The mean and largest difference from the generated page.
struct Difference {
    double mean = 0;
    int largest = 0;
};

// Asks Sample for the value the module generated at each place and compares it with the decoded
// one. The loops follow the image's own size, so an image of the wrong size could still match;
// callers check width and height first.
Difference Compare(const Rgb& image, TW_INT16 pixelType) {
    Difference d;
    double sum = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                // Only colour pages have separate channels. For the other types the one value of
                // channel 0 is held against all three decoded components.
                const int want = Sample(pixelType, x, y, pixelType == TWPT_RGB ? c : 0);
                const int got = image.pixels[3 * (size_t{y} * image.width + x) + c];
                sum += std::abs(want - got);
                d.largest = std::max(d.largest, std::abs(want - got));
            }
    // The lower bound of 1 avoids a division by zero for an empty image, whose mean is then 0.
    d.mean = sum / std::max<size_t>(1, image.pixels.size());
    return d;
}

// Gives each test its own folder and removes it afterwards, together with the lock left by this
// process's runs.
class TwscanPages : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "twscan_pages_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override {
        sem_unlink(("/" + LockName("pages")).c_str());
        unlink(("/tmp/" + LockName("pages")).c_str());
        fs::remove_all(mFolder);
    }
    // The page is given in 1/1200 inch: 1200,900 is 1 by 0.75 inch, which comes out as 300 x 225
    // pixels at 300 dpi. Standard error is merged into the output so that tests can look for
    // messages in it.
    ToolRun Twscan(const std::string& args, const std::string& page = "1200,900") {
        return RunCommand("TWAIN_DS_PATH='" TWSCAN_TEST_DS_DIR "' QXT72_LOCK_NAME=" + LockName("pages") +
                          " QXT72_TEST_PAGE=" + page + " '" TWSCAN_PATH "' " + args + " 2>&1");
    }
    // decoder prints the file as a portable any-map; after: its further arguments.
    Rgb Decode(const std::string& decoder, const std::string& file, const std::string& after) {
        // The decoder's error text is dropped here, because the output is binary image data and a
        // warning in it would break ParsePnm.
        const auto [status, output] = RunCommand(decoder + " '" + file + "' " + after + " 2>/dev/null");
        Rgb image;
        // EXPECT is used since the ASSERT macros return without a value and cannot stand in a
        // function that returns an image.
        EXPECT_EQ(status, 0) << decoder << " " << file;
        EXPECT_TRUE(ParsePnm(output, &image)) << decoder << " " << file;
        return image;
    }
    std::string mFolder;
};

TEST_F(TwscanPages, EveryTransferReachesTheHostAsThePagesTheSourceMade) {
    // Each row pairs a way of transfer with a decoder for the file it yields and the size that the
    // page must have. The size is the page's measure divided by 4, such as 4400,400 to 1100 x 100.
    const struct {
        const char* args;
        const char* extension;
        const char* decoder;
        const char* after;
        const char* page; // 1/1200 inch
        uint32_t width, height;
        bool lossy;
    } transfers[] = {
        {"--xfer memory", "tif", "tifftopnm", "", "1200,900", 300, 225, false},
        {"--xfer native", "bmp", "bmptopnm", "", "1200,900", 300, 225, false},
        {"--xfer file --format tiff", "tif", "tifftopnm", "", "1200,900", 300, 225, false},
        // Wider than one band of colour columns.
        {"--xfer file --format pict", "pict", "gm convert", "ppm:-", "4400,400", 1100, 100, false},
        {"--xfer file --format jpeg", "jpg", "djpeg -pnm", "", "1200,900", 300, 225, true},
    };
    for (const auto& t : transfers) {
        for (TW_INT16 pixelType : {TWPT_BW, TWPT_GRAY, TWPT_RGB}) {
            SCOPED_TRACE(testing::Message() << t.args << ", pixel type " << pixelType);
            // The pixel type is part of the name, so the three types of one transfer do not share
            // files: colour gives p2-1 and p2-2 with the extension added.
            const std::string base = mFolder + "/p" + std::to_string(pixelType);
            const auto [status, output] = Twscan("--set pixeltype=" + std::to_string(pixelType) + " " +
                                                     t.args + " --out '" + base + "'",
                                                 t.page);
            ASSERT_EQ(status, 0) << output;
            for (int n : {1, 2}) {
                const std::string file = base + "-" + std::to_string(n) + "." + t.extension;
                ASSERT_NE(output.find("page " + std::to_string(n) + ": "), std::string::npos) << output;
                const Rgb image = Decode(t.decoder, file, t.after);
                ASSERT_EQ(image.width, t.width);
                ASSERT_EQ(image.height, t.height);
                const Difference d = Compare(image, pixelType);
                // Lossless files must match in every sample, so a single wrong bit fails. JPEG is
                // judged by its mean difference, as single pixels may be far off.
                if (!t.lossy) {
                    EXPECT_EQ(d.largest, 0) << file;
                } else {
                    // Quality 75 keeps smooth ramps within a few levels on average;
                    // black-and-white squares, coded as gray, blur at their edges.
                    EXPECT_LT(d.mean, pixelType == TWPT_BW ? 12.0 : 3.0) << file;
                }
            }
            // The module makes two pages; a third file would mean that the end of the batch was
            // missed.
            EXPECT_FALSE(fs::exists(base + "-3." + std::string(t.extension)));
        }
    }
}

TEST_F(TwscanPages, FileTransferIntoAMissingFolderNamesTheReason) {
    // The value of --out is a path prefix, to which the page number and extension are added, so
    // here the folder missing has to exist beforehand.
    const auto [status, output] = Twscan("--xfer file --out '" + mFolder + "/missing/p'");
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("the file transfer failed: return code 1, condition code 18 (file not found)"),
              std::string::npos)
        << output;
    // The failed run must leave no partial file and must not create the missing folder either.
    EXPECT_TRUE(fs::is_empty(mFolder));
}

} // namespace
