// A running job with one output, its written-file list and writers, inside
// a private home with a fresh temporary page folder.
#pragma once

#include "app/controller/output/ImageRep.h"
#include "app/controller/output/OutputFileWriters.h"
#include "app/controller/output/WrittenFileList.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/tests/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pgw::test {

class OutputTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        PgwUtilsMethod::createTmpFolder();
        job_ = std::make_shared<JobModel>();
        out_ = std::make_shared<OutputModel>();
        job_->jobOutputModel_List.set({out_});
        job_->isImageProcess = false;
        running_.set(job_);
        files_.initWriteFilePathArray(true);
        outDir_ = root_ + "/out";
        std::filesystem::create_directories(outDir_);
    }
    void TearDown() override {
        PgwUtilsMethod::removeTmpFolder();
        FoundationTest::TearDown();
    }

    // A page at `dpi` with a pattern of its own: 1 bit (1 where the pattern
    // says so), 8-bit gray ramps or 24-bit colour.
    static ImageRep page(int32_t bpp, int32_t w, int32_t h, double dpi = 300, int seed = 0) {
        ImageRep rep = *ImageRep::make(w, h, bpp);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = rep.row(y);
            for (int32_t i = 0; i < rep.bytesPerRow; ++i) {
                row[i] = bpp == 1 ? uint8_t(((y / 8 + i + seed) % 3) ? 0x00 : 0xF0)
                                  : uint8_t((i + 2 * y + 40 * seed) & 0xFF);
            }
        }
        rep.setSize(w * 72.0 / dpi, h * 72.0 / dpi);
        return rep;
    }

    // The error key a call throws, "" when it returns.
    static std::string errorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ErrorKey& e) {
            return e.name();
        }
        return "";
    }

    std::string multiFolder() const { return *PgwUtilsMethod::createAndMultiFolderPath(); }

    std::shared_ptr<JobModel> job_;
    std::shared_ptr<OutputModel> out_;
    RunningJobSlot running_;
    WrittenFileList files_{running_};
    OutputFileWriters writers_{running_, files_};
    std::string outDir_;
};

} // namespace pgw::test
