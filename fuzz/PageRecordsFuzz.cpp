// Pages of a scan job as the writers load them back: each page's record
// (depth, size, resolutions) with its raw page file, or an edited page file
// that replaces it, written by the output phase as PDF (through the page
// analysis library's PDF writer), TIFF, JPEG or PNG.
//
// Input: a byte for the format (low two bits: PDF, TIFF, JPEG, PNG) and the
// page count (bits 2-3, one to four); per page a byte for the depth (low
// two bits: 1, 8, 24 or the next byte as it stands; bit 2: an edited file
// follows the raw one), 16-bit width and height, 16-bit resolutions, a
// 32-bit length and the raw file, then, when edited, a 32-bit length and
// the edited file.
#include "AppWorld.h"
#include "FuzzInput.h"
#include "app/controller/output/OutputFileWriters.h"
#include "app/controller/output/PageWriterDispatch.h"
#include "app/controller/output/PdfOutputWriter.h"
#include "app/controller/output/ScannedPageList.h"
#include "app/controller/output/WrittenFileList.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/PgwUtilsMethod.h"

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A page larger than this could not come with its raw file in one input.
constexpr int64_t kMaxPageBytes = 8 << 20;

// The rest of the application in the output phase, saying yes to everything.
class OutputPhaseHost final : public pgw::PageWriterHost {
public:
    int32_t appState() const override { return 201; }
    bool isErrInFinalOutput() const override { return false; }
    bool isMainTopState() const override { return false; }
    void setAppStateNum(int32_t) override {}
    void waitToFinishScan() override {}
    void cancelDriver() override {}
    void showErrorPanel(std::exception_ptr) override {}
    void removeImgInfoByIndexOver(int32_t) override {}
    void displayOfPreview(int32_t, std::shared_ptr<pgw::ImageInfoModel>) override {}
    void setStateInfoStrForProcWin(const std::string&, const std::string&) override {}
    int32_t preImageCount() const override { return pageCount; }

    int32_t pageCount = 0;
};

struct Writers {
    pgw::RunningJobSlot running;
    pgw::WrittenFileList files{running};
    pgw::OutputFileWriters writers{running, files};
    pgw::ScannedPageList pages{files};
    OutputPhaseHost host;
    pgw::PageWriterDispatch dispatch{host, running, pages, files, writers};
    pgw::PdfOutputWriter pdf{host, running};
    std::shared_ptr<pgw::OutputModel> output = std::make_shared<pgw::OutputModel>();

    Writers() {
        auto job = std::make_shared<pgw::JobModel>();
        job->jobOutputModel_List.set({output});
        job->isImageProcess = false;
        running.set(job);
        // Text recognition reads the pixels, not the records or files.
        output->isAddOCR = false;
        dispatch.setPdfWriter(pdf.dispatchSlot());
    }
};

void Quiet(const char*, const char*, va_list) {}

Writers& World() {
    static Writers* writers = [] {
        qxfuzz::PrepareAppWorld();
        TIFFSetErrorHandler(Quiet);
        TIFFSetWarningHandler(Quiet);
        pgw::PgwUtilsMethod::createTmpFolder();
        return new Writers;
    }();
    return *writers;
}

std::shared_ptr<pgw::ImageInfoModel> Page(qxfuzz::FuzzInput& in, int n) {
    static constexpr int32_t kDepths[] = {1, 8, 24};
    const uint8_t how = in.u8();
    auto page = std::make_shared<pgw::ImageInfoModel>();
    page->imgInfo_bpp = (how & 3) < 3 ? kDepths[how & 3] : in.u8();
    page->imgInfo_Width = in.u16();
    page->imgInfo_Height = in.u16();
    page->imgInfo_XRes = in.u16();
    page->imgInfo_YRes = in.u16();
    const std::vector<uint8_t> raw = in.bytes(in.u32());
    const std::string name = std::to_string(n);
    const std::string rawPath = *pgw::PgwUtilsMethod::createAndTmpImgFolderPath() + "/tmpImg_" + name;
    std::remove(rawPath.c_str());
    if (FILE* f = std::fopen(rawPath.c_str(), "wb")) {
        std::fwrite(raw.data(), 1, raw.size(), f);
        std::fclose(f);
    }
    page->imgInfo_TmpImagePath.set(rawPath);
    if (how & 4) {
        const std::vector<uint8_t> edited = in.bytes(in.u32());
        const std::string path = *pgw::PgwUtilsMethod::createAndDstImgFolderPath() + "/dstImg_" + name;
        std::remove(path.c_str());
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(edited.data(), 1, edited.size(), f);
            std::fclose(f);
        }
        page->imgInfo_DstImagePath.set(path);
    }
    return page;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    Writers& w = World();
    qxfuzz::FuzzInput in(data, size);
    const uint8_t how = in.u8();
    w.output->fileFormatType = how & 3;
    const int count = 1 + ((how >> 2) & 3);
    w.pages.initImgInfoArray();
    w.files.setWriteFilePathArray(std::vector<std::string>{});
    w.host.pageCount = 0;
    for (int i = 0; i < count && !in.empty(); ++i) {
        auto page = Page(in, i);
        const int64_t bytes = int64_t(pgw::PageWriterDispatch::bytesPerRowByImgSetting(page->imgInfo_bpp,
                                                                                       page->imgInfo_Width)) *
                              page->imgInfo_Height;
        if (bytes > kMaxPageBytes)
            break;
        w.pages.addImgInfo(page);
        ++w.host.pageCount;
    }
    if (w.host.pageCount > 0)
        w.dispatch.readImgFiles();
    w.pdf.checkClosePDF();
    // What was written goes with the job.
    w.pages.releaseImgInfoArray(true);
    return 0;
}
