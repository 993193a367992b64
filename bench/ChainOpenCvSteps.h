// The steps the OpenCV programs of the chain comparison share. The page: the
// level between the two strongest peaks of the smoothed scan's histogram
// (paper and belt) parts them, and the largest outline above it is the page;
// its minAreaRect gives the corners and the turn. The blank test: the dark
// share of the sharpened page thresholded by Otsu's level.
#pragma once

#include "ChainStack.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace chains {

// `blurSize` smooths over about 0.75 mm of the page at the image's resolution.
// `mask` is scratch, kept by the caller so that it is not made afresh per side.
inline bool findPage(const cv::Mat& gray, int blurSize, cv::Mat& mask, cv::RotatedRect& box) {
    cv::blur(gray, mask, cv::Size(blurSize, blurSize));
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
    const auto largest = std::max_element(outlines.begin(), outlines.end(), [](const auto& a, const auto& b) {
        return cv::contourArea(a) < cv::contourArea(b);
    });
    if (largest == outlines.end())
        return false;
    box = cv::minAreaRect(*largest);
    return true;
}

// The box's corners go round the rectangle; ours are named left-top,
// right-top, left-bottom, right-bottom.
inline void putCorners(const cv::RotatedRect& box, SideResult& r) {
    cv::Point2f corners[4];
    box.points(corners);
    r.found = true;
    const int named[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        r.x[named[k]] = corners[k].x;
        r.y[named[k]] = corners[k].y;
    }
}

// The turn that sets the page upright (within 45 degrees) and its size then.
inline double uprightTurn(const cv::RotatedRect& box, cv::Size2f& size) {
    double angle = box.angle;
    size = box.size;
    if (angle > 45) {
        angle -= 90;
        std::swap(size.width, size.height);
    }
    return angle;
}

// `gray` and `binary` are scratch kept by the caller; a colour page is
// thresholded on its gray copy.
inline bool isBlank(const cv::Mat& sharp, bool colour, cv::Mat& gray, cv::Mat& binary) {
    if (colour)
        cv::cvtColor(sharp, gray, cv::COLOR_BGR2GRAY);
    cv::threshold(colour ? gray : sharp, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const double black = 1.0 - double(cv::countNonZero(binary)) / double(binary.total());
    return black < kOutsideBlankShare;
}

} // namespace chains
