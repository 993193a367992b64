// What the data source hands the application, on the application's side:
// its device controller opens the source (a module whose every answer comes
// from the input), pushes the panel's settings and reads them back from the
// source's containers, then, when the source announces a page, fetches it
// by buffered memory transfer (the image information, the strip sizes and
// each strip's fields and bytes) into raw page files and page records.
//
// Input: a byte choosing what the source raises once enabled (low two bits:
// a page ready, a close request, a device event, nothing); the rest are the
// source's answers by kind of request (see AnswersSource.cpp): an empty rest
// is a source that scans one small gray page without fault.
#include "AppWorld.h"
#include "FuzzInput.h"
#include "app/controller/twain/DeviceCntlrHost.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/HeadlessAlertPresenter.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"
#include "twain/Twain.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace {

// The application's side of a scan, keeping nothing but what the
// controller must find again.
class ScanHost final : public pgw::DeviceCntlrHost {
public:
    void setAppState(int32_t state) override { appState = state; }
    bool isExeScningState() const override { return appState == 100 || appState == 101; }
    void scanReadyByTwainCB() override {
        if (appState == 0)
            appState = 100;
    }
    bool isScnCancelOnMain() const override { return false; }
    void scanCancelOnMainFromDeviveCntlr() override {}
    void setIsInvalidScanCancelOnMain(bool) override {}
    size_t countOfImgInfoDict() const override { return pages; }
    void addImgInfo(std::shared_ptr<pgw::ImageInfoModel>) override { ++pages; }
    std::shared_ptr<pgw::JobModel> tmpCopyJobModel_Scan() const override { return nullptr; }
    bool isErrInFinalOutput() const override { return false; }
    bool isFinScanAndWritedFile(bool, int32_t) override { return true; }
    void setIsWriteFileCancel(bool) override {}
    void setStateInfoStrForProcWinForPfm(const std::string&, const std::string&) override {}
    pgw::PixelSize previewSizeByMainWindow(bool) const override { return {160, 160}; }
    pgw::PixelSize previewSizeWithLimitationForIKImageBrowserMemLeak(bool isBW) const override {
        return isBW ? pgw::PixelSize{64, 64} : pgw::PixelSize{100, 100};
    }
    void pumpOneUserEvent(double) override {}

    int32_t appState = 0;
    size_t pages = 0;
};

class NoAgent final : public pgw::AgentLink {
public:
    void sendChangeValidWatchingDeviceBtn(bool) override {}
};

struct Module {
    void (*set)(const uint8_t*, size_t) = nullptr;
    TW_UINT16 (*raise)(TW_UINT16) = nullptr;
};

// Held open here, so that the source keeps its script while the manager
// loads and unloads it.
const Module& Source() {
    static const Module module = [] {
        Module m;
        void* handle = dlopen(QXFUZZ_ANSWERS_DS, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            m.set = reinterpret_cast<void (*)(const uint8_t*, size_t)>(dlsym(handle, "QxFuzzAnswers_Set"));
            m.raise = reinterpret_cast<TW_UINT16 (*)(TW_UINT16)>(dlsym(handle, "QxFuzzAnswers_Raise"));
        }
        if (m.set == nullptr || m.raise == nullptr) {
            std::fprintf(stderr, "qxfuzz: no answers source at %s\n", QXFUZZ_ANSWERS_DS);
            std::abort();
        }
        return m;
    }();
    return module;
}

void Prepare() {
    static const bool prepared = [] {
        qxfuzz::PrepareAppWorld();
        setenv("TWAIN_DS_PATH", QXFUZZ_ANSWERS_DS_FOLDER, 1);
        setenv("XDG_CACHE_HOME", (qxfuzz::ScratchFolder() + "/home/.cache").c_str(), 1);
        pgw::PgwUtilsMethod::createTmpFolder();
        return true;
    }();
    (void)prepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    Prepare();
    qxfuzz::FuzzInput in(data, size);
    const uint8_t raise = in.u8() & 3;
    const std::vector<uint8_t> answers = in.rest();
    Source().set(answers.data(), answers.size());
    pgw::AlertPresenter::setCurrent(std::make_shared<pgw::HeadlessAlertPresenter>());
    auto host = std::make_shared<ScanHost>();
    {
        pgw::PgwDeviceCntlr& c = pgw::PgwDeviceCntlr::sharedDeviceCntlr();
        c.setHost(host);
        c.setAgentLink(std::make_shared<NoAgent>());
        if (c.openDS(std::make_shared<pgw::InputModel>(), false, true) && raise < 3) {
            static constexpr TW_UINT16 kMessages[] = {MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_DEVICEEVENT};
            Source().raise(kMessages[raise]);
            // A scan that never ends is a finding: the bound is far above any
            // answer sequence of this size.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((c.isRunningMemXfer() || (raise == 0 && !c.isFinishMSGReset())) &&
                   std::chrono::steady_clock::now() < bound)
                qx::foundation::RunLoop::main().runOnce(0.01);
            if (c.isRunningMemXfer()) {
                std::fprintf(stderr, "qxfuzz: the transfer did not end\n");
                std::abort();
            }
        }
    }
    pgw::PgwDeviceCntlr::terminateDeviceCntlr();
    qx::foundation::RunLoop::main().runFor(0.0);
    pgw::AlertPresenter::setCurrent(nullptr);
    // The raw page files go with the scan.
    pgw::PgwUtilsMethod::createTmpFolder();
    return 0;
}
