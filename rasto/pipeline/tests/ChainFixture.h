// Helpers of the chain and pipeline tests: small pages, a stage that records
// what it is given, and controllers a test can put such a stage into.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/StageFactory.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chain_test {

using Kdi::Rasto::CImg;

inline Kdi::tagIMAGEINFO& info(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// An 8-bit page whose byte i is (seed + i * 7) mod 251.
inline CImg patternPage(int32_t width, int32_t height, int32_t spp, int seed = 0, int32_t dpi = 300) {
    CImg page;
    page.createImg(width, height, 8, spp, 0, dpi, dpi);
    Kdi::tagIMAGEINFO& in = info(page);
    for (uint32_t i = 0; i < in.tImageSize; ++i)
        in.pImg[i] = uint8_t((seed + i * 7) % 251);
    return page;
}

inline std::vector<uint8_t> bytesOf(CImg& image) {
    Kdi::tagIMAGEINFO& in = info(image);
    return image.isNull() ? std::vector<uint8_t>{} : std::vector<uint8_t>(in.pImg, in.pImg + in.tImageSize);
}

// Records the calls it gets and a copy of the last request; answers result
// from its operations and runs onRun on the request first.
template <class Request>
class Recorder : public Kdi::Rasto::CIPBase, public Kdi::Rasto::CTextImageDirectionResult {
public:
    const char* getName() const override { return "Recorder"; }
    int IP(CImg& image) override { return run("IP", image); }
    int IPFirst(CImg& band) override { return run("IPFirst", band); }
    int IPMiddle(CImg& band) override { return run("IPMiddle", band); }
    int IPLast(CImg& band) override { return run("IPLast", band); }
    int setInfo(CImg&, void* info) override { return take("setInfo", info); }
    int setInfoFirst(CImg&, void* info) override { return take("setInfoFirst", info); }
    int setInfoMiddle(CImg&, void* info) override { return take("setInfoMiddle", info); }
    int setInfoLast(CImg&, void* info) override { return take("setInfoLast", info); }
    int32_t detectedDegree() const override { return degree; }
    double detectedRadian() const override { return radian; }

    std::vector<std::string> calls;
    std::vector<int32_t> heights; // of the images the operations got
    Request last{};
    std::function<void(Request&, CImg&)> onRun;
    int result = Kdi::Rasto::kIPDone;
    int32_t degree = 0;
    double radian = 0.0;

private:
    int take(const char* op, void* request) {
        calls.push_back(op);
        if (request != nullptr)
            std::memcpy(&last, request, sizeof last);
        m_request = static_cast<Request*>(request);
        return Kdi::Rasto::kIPDone;
    }
    int run(const char* op, CImg& image) {
        calls.push_back(op);
        heights.push_back(info(image).lHeight);
        if (onRun && m_request != nullptr)
            onRun(*m_request, image);
        return result;
    }

    Request* m_request = nullptr;
};

// Puts a recorder into an empty controller as if the pipeline had made it.
template <class Request>
Recorder<Request>* install(Kdi::Rasto::CIPController<Kdi::Rasto::CIPBase>& controller, int32_t mode) {
    auto stage = std::make_unique<Recorder<Request>>();
    Recorder<Request>* raw = stage.get();
    controller.setStage(std::move(stage), mode);
    return raw;
}

} // namespace chain_test
