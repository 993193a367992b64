// Orientation by Tesseract's orientation and script detection.
#include "platform/pageanalysis/DoxBackend.h"
#include "platform/pageanalysis/TextRecognizer.h"

#include <tesseract/baseapi.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::dox {

namespace {

// Below this the detector is guessing; a page it cannot judge must come back
// as "no verdict", never as a wrong turn.
constexpr float kMinConfidence = 2.0f;

class TesseractBackend final : public OrientationBackend {
public:
    int detect(const DOXPAGE& page, const std::string& dataFolder, int32_t& degrees) override {
        // Loading the data costs more than a page: one engine per thread and folder.
        thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
        thread_local std::string apiFolder;
        if (!api || apiFolder != dataFolder) {
            std::lock_guard setup(engineSetupMutex());
            api = std::make_unique<tesseract::TessBaseAPI>();
            if (api->Init(dataFolder.empty() ? nullptr : dataFolder.c_str(), "osd",
                          tesseract::OEM_TESSERACT_ONLY) != 0) {
                api.reset();
                return DOX_ERR_NO_DATA;
            }
            api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
            // Its progress notes are no business of the scanning application.
            api->SetVariable("debug_file", "/dev/null");
            apiFolder = dataFolder;
        }

        std::vector<uint8_t> gray;
        const uint8_t* pixels = page.pixels;
        int bytesPerPixel = page.imageType == DOX_IMAGE_RGB ? 3 : 1;
        int lineBytes = page.lineBytes;
        if (page.imageType == DOX_IMAGE_BILEVEL) {
            // Tesseract reads a set bit as white; ours are black.
            gray.resize(size_t(page.width) * size_t(page.height));
            for (int32_t y = 0; y < page.height; ++y) {
                const uint8_t* line = page.pixels + size_t(y) * size_t(page.lineBytes);
                uint8_t* out = gray.data() + size_t(y) * size_t(page.width);
                for (int32_t x = 0; x < page.width; ++x) {
                    out[x] = (line[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                }
            }
            pixels = gray.data();
            lineBytes = page.width;
        }
        const int dpi = page.xResolution > 0 ? page.xResolution : 300;
        api->SetVariable("user_defined_dpi", std::to_string(dpi).c_str());
        api->SetImage(pixels, page.width, page.height, bytesPerPixel, lineBytes);
        api->SetSourceResolution(dpi);
        int orientation = 0;
        float confidence = 0.0f;
        const char* script = nullptr;
        float scriptConfidence = 0.0f;
        const bool judged =
            api->DetectOrientationScript(&orientation, &confidence, &script, &scriptConfidence);
        api->Clear();
        if (!judged || confidence < kMinConfidence) {
            return DOX_WARN_NO_VERDICT;
        }
        degrees = ((orientation % 360) + 360) % 360;
        return DOX_OK;
    }
};

} // namespace

std::unique_ptr<OrientationBackend> makeTesseractBackend() {
    return std::make_unique<TesseractBackend>();
}

} // namespace qx::dox
