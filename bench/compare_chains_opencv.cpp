// The OpenCV program of the chain comparison (compare_chains): what a user
// would write with OpenCV to clean up a generic driver's gray scans, or its
// colour ones. Decodes each side, finds the page as the largest light area,
// deskews by the minAreaRect of its outline with warpAffine, crops, sharpens
// with filter2D and thresholds (in colour only for the blank test, on a gray
// copy); prints each side as compare_chains reads it.
//
// Usage: compare_chains_opencv STACK_DIR SHEETS [colour]
#include "ChainOpenCvSteps.h"
#include "ChainStack.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace chains;

int run(const std::string& dir, int sheets, bool colour) {
    cv::setNumThreads(1);
    // The usual sharpening kernel of such scripts.
    const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    printStartup();
    for (int i = 0; i < sheets; ++i)
        for (int side = 0; side < 2; ++side) {
            const char* kind =
                colour ? (side == 0 ? "front-colour" : "back-colour") : (side == 0 ? "front" : "back");
            const std::vector<uint8_t> bytes = readFile(sheetFile(dir, i, kind));
            const cv::Mat scan = cv::imdecode(bytes, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
            if (scan.empty())
                return 1;
            cv::Mat gray = scan;
            if (colour)
                cv::cvtColor(scan, gray, cv::COLOR_BGR2GRAY);
            cv::Mat mask;
            cv::RotatedRect box;
            SideResult r;
            r.sheet = i;
            r.back = side == 1;
            if (!findPage(gray, 9, mask, box)) {
                printSide(r);
                continue;
            }
            putCorners(box, r);
            cv::Size2f size;
            const double angle = uprightTurn(box, size);
            const cv::Mat turn = cv::getRotationMatrix2D(box.center, angle, 1.0);
            cv::Mat straight, page, sharp, sharpGray, binary;
            cv::warpAffine(scan, straight, turn, scan.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::getRectSubPix(straight, cv::Size(int(size.width), int(size.height)), box.center, page);
            cv::filter2D(page, sharp, -1, sharpen);
            r.blank = isBlank(sharp, colour, sharpGray, binary);
            printSide(r);
        }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    const bool colour = argc == 4 && std::string(argv[3]) == "colour";
    if (argc != 3 && !colour)
        return 2;
    return run(argv[1], std::max(1, std::atoi(argv[2])), colour);
}
