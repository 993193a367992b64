// The OpenCV program of the chain comparison (compare_chains): what a user
// would write with OpenCV to clean up a generic driver's gray scans. Decodes
// each side, finds the page as the largest light area, deskews by the
// minAreaRect of its outline with warpAffine, crops, sharpens with filter2D
// and thresholds; prints each side as compare_chains reads it.
//
// Usage: compare_chains_opencv STACK_DIR SHEETS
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

int run(const std::string& dir, int sheets) {
    cv::setNumThreads(1);
    // The usual sharpening kernel of such scripts.
    const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    for (int i = 0; i < sheets; ++i)
        for (int side = 0; side < 2; ++side) {
            const std::vector<uint8_t> bytes = readFile(sheetFile(dir, i, side == 0 ? "front" : "back"));
            const cv::Mat gray = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
            if (gray.empty())
                return 1;
            cv::Mat mask;
            // The page is the light area: the level between the two strongest
            // peaks of the smoothed scan's histogram (paper and belt) parts
            // them, and the largest outline above it is the page.
            cv::blur(gray, mask, cv::Size(9, 9));
            int histogram[256] = {};
            for (int y = 0; y < mask.rows; ++y)
                for (const uint8_t *p = mask.ptr<uint8_t>(y), *end = p + mask.cols; p < end; ++p)
                    ++histogram[*p];
            const int first = int(std::max_element(histogram, histogram + 256) - histogram);
            int second = -1;
            for (int v = 0; v < 256; ++v)
                if (std::abs(v - first) >= 4 && (second < 0 || histogram[v] > histogram[second]))
                    second = v;
            cv::threshold(mask, mask, (first + second) / 2.0, 255, cv::THRESH_BINARY);
            std::vector<std::vector<cv::Point>> outlines;
            cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
            const auto largest =
                std::max_element(outlines.begin(), outlines.end(), [](const auto& a, const auto& b) {
                    return cv::contourArea(a) < cv::contourArea(b);
                });
            SideResult r;
            r.sheet = i;
            r.back = side == 1;
            if (largest == outlines.end()) {
                printSide(r);
                continue;
            }
            const std::vector<cv::Point>& points = *largest;
            const cv::RotatedRect box = cv::minAreaRect(points);
            cv::Point2f corners[4];
            box.points(corners);
            r.found = true;
            // The box's corners go round the rectangle; ours are named
            // left-top, right-top, left-bottom, right-bottom.
            const int named[4] = {0, 1, 3, 2};
            for (int k = 0; k < 4; ++k) {
                r.x[named[k]] = corners[k].x;
                r.y[named[k]] = corners[k].y;
            }
            double angle = box.angle;
            cv::Size2f size = box.size;
            if (angle > 45) {
                angle -= 90;
                std::swap(size.width, size.height);
            }
            const cv::Mat turn = cv::getRotationMatrix2D(box.center, angle, 1.0);
            cv::Mat straight, page, sharp, binary;
            cv::warpAffine(gray, straight, turn, gray.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::getRectSubPix(straight, cv::Size(int(size.width), int(size.height)), box.center, page);
            cv::filter2D(page, sharp, -1, sharpen);
            cv::threshold(sharp, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            const double black = 1.0 - double(cv::countNonZero(binary)) / double(binary.total());
            r.blank = black < kOutsideBlankShare;
            printSide(r);
        }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    return run(argv[1], std::max(1, std::atoi(argv[2])));
}
