// The OpenCV program of the chain comparison as someone who tunes it would
// write it, beside the plain one (compare_chains_opencv): the same steps on
// a generic driver's one-sided files, gray for black and white or colour,
// but every buffer is kept from side to side, the page is found on a copy
// reduced four times, and one warpAffine turns the page straight into its
// cropped size. Then filter2D sharpens, and a black-and-white page is
// thresholded (Otsu); the blank test counts the dark pixels of the
// thresholded page (of its gray copy in colour). Prints each side as
// compare_chains reads it.
//
// Usage: compare_chains_opencv_tuned STACK_DIR SHEETS bw|colour
#include "ChainOpenCvSteps.h"
#include "ChainStack.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace chains;

constexpr int kReduce = 4;

// A page-sized image on a block kept across sides: OpenCV's create() leaves
// an image of the wanted size and type alone, so an operation writing into
// it allocates nothing.
cv::Mat onBlock(std::vector<uint8_t>& block, int rows, int cols, int type) {
    const size_t bytes = size_t(rows) * size_t(cols) * CV_ELEM_SIZE(type);
    if (block.size() < bytes)
        block.resize(bytes);
    return cv::Mat(rows, cols, type, block.data());
}

int run(const std::string& dir, int sheets, bool colour) {
    cv::setNumThreads(1);
    const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    const int type = colour ? CV_8UC3 : CV_8UC1;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> pageBlock, sharpBlock, grayBlock, binaryBlock;
    cv::Mat scan, reduced, reducedGray, mask;
    printStartup();
    for (int i = 0; i < sheets; ++i)
        for (int side = 0; side < 2; ++side) {
            const char* kind =
                colour ? (side == 0 ? "front-colour" : "back-colour") : (side == 0 ? "front" : "back");
            bytes = readFile(sheetFile(dir, i, kind));
            // Every side of the stack has the scan's size: the decoder writes into the same image.
            cv::imdecode(bytes, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE, &scan);
            if (scan.empty())
                return 1;
            cv::resize(scan, reduced, cv::Size(scan.cols / kReduce, scan.rows / kReduce), 0, 0,
                       cv::INTER_AREA);
            if (colour)
                cv::cvtColor(reduced, reducedGray, cv::COLOR_BGR2GRAY);
            SideResult r;
            r.sheet = i;
            r.back = side == 1;
            cv::RotatedRect box;
            if (!findPage(colour ? reducedGray : reduced, 3, mask, box)) {
                printSide(r);
                continue;
            }
            // Back to the scan's pixels: a reduced pixel's centre is the middle of its block.
            box.center =
                cv::Point2f((box.center.x + 0.5f) * kReduce - 0.5f, (box.center.y + 0.5f) * kReduce - 0.5f);
            box.size = cv::Size2f(box.size.width * kReduce, box.size.height * kReduce);
            putCorners(box, r);
            cv::Size2f size;
            const double angle = uprightTurn(box, size);
            const int width = std::max(1, int(size.width)), height = std::max(1, int(size.height));
            // Turn about the page's centre and move that centre to the middle of the cut-out.
            cv::Mat turn = cv::getRotationMatrix2D(box.center, angle, 1.0);
            turn.at<double>(0, 2) += width / 2.0 - box.center.x;
            turn.at<double>(1, 2) += height / 2.0 - box.center.y;
            cv::Mat page = onBlock(pageBlock, height, width, type);
            cv::Mat sharp = onBlock(sharpBlock, height, width, type);
            cv::Mat binary = onBlock(binaryBlock, height, width, CV_8UC1);
            cv::warpAffine(scan, page, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::filter2D(page, sharp, -1, sharpen);
            cv::Mat gray = colour ? onBlock(grayBlock, height, width, CV_8UC1) : cv::Mat();
            r.blank = isBlank(sharp, colour, gray, binary);
            printSide(r);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[3], "bw") != 0 && std::strcmp(argv[3], "colour") != 0))
        return 2;
    return run(argv[1], std::max(1, std::atoi(argv[2])), std::strcmp(argv[3], "colour") == 0);
}
