/*
 * Gives the controller tests their recorders and their fixture. The view and the plug-in note what
 * the controller does to them; the fixture makes the controller on first use, from options that
 * SetUp fills and a test may still change. A test adds a job panel to the model, starts it by its
 * index, lets the source announce pages, and then runs the main loop until a state or the complete
 * window is reached. TearDown shuts the controller down before the base fixture goes.
 */
#include "JobFixture.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/foundation/FileNameQuery.h"
#include "app/foundation/MainThread.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace pgw::test {

namespace fs = std::filesystem;

void RecordingView::appStateDidChange(int32_t state) {
    states.push_back(state);
    auto hook = onState.find(state);
    if (hook != onState.end()) {
        // Taken out of the map before it is queued, so it runs once and may itself register a hook
        // for the same state. Queuing it keeps it from calling the controller back in the middle
        // of a state change.
        auto fn = std::move(hook->second);
        onState.erase(hook);
        MainThread::performLater(std::move(fn));
    }
}

size_t RecordingView::count(const std::string& call) const {
    return size_t(std::count(calls.begin(), calls.end(), call));
}

FakePlugin::Result FakePlugin::createID(std::optional<std::string>* id) {
    *id = "id" + std::to_string(nextID++);
    return 0;
}

// Shares its counter with createID, so each ID handed out is new: "id1" copied next becomes
// "id1-copy2". The source ID is noted too.
FakePlugin::Result FakePlugin::copyID(const std::string& id, std::optional<std::string>* newID) {
    copied.push_back(id);
    *newID = id + "-copy" + std::to_string(nextID++);
    return 0;
}

FakePlugin::Result FakePlugin::deleteID(const std::string& id) {
    deleted.push_back(id);
    return 0;
}

FakePlugin::Result FakePlugin::isSupportedFileType(const std::string&, bool* enabled) {
    if (enabled)
        *enabled = true;
    return 0;
}

FakePlugin::Result FakePlugin::executeOperationWithID(const ExecuteArgs& args) {
    // Noted whatever the result, so a test can look at the arguments of a hand-off it made fail.
    executed.push_back(args);
    return executeResult;
}

FakePlugin::Result FakePlugin::isSupportLinkButton(const std::string&, bool* enabled) {
    if (enabled)
        *enabled = false;
    return 0;
}

FakePlugin::Result FakePlugin::copyLinkLable(const std::string&, std::optional<std::string>* label) {
    *label = std::nullopt;
    return 0;
}

void JobTest::SetUp() {
    // Must run first, since root_ comes from the base fixture.
    TwainClientTest::SetUp();
    FileNameSettingCntlr::installFileNameQuery();
    dest_ = root_ + "/dest";
    fs::create_directories(dest_);
    options_.appModel = model_;
    options_.view = view_;
    options_.plugins = plugins_;
    options_.handOffPause = 0.0;
}

void JobTest::TearDown() {
    if (cntlr_) {
        cntlr_->shutdown();
        // One turn of the main loop while the controller still exists, for work that is already
        // queued.
        qx::foundation::RunLoop::main().runFor(0.0);
        cntlr_.reset();
    }
    FileNameQuery::setCurrent(nullptr);
    TwainClientTest::TearDown();
}

AppMainCntlr& JobTest::cntlr() {
    // Later changes to options_ or attachDevice_ have no effect until a test resets cntlr_.
    if (!cntlr_) {
        cntlr_ = AppMainCntlr::create(options_);
        if (attachDevice_)
            cntlr_->setDeviceCntlr(&PgwDeviceCntlr::sharedDeviceCntlr());
    }
    return *cntlr_;
}

// The job goes to the end of the model's list, and its position there is the index startJob takes.
// All outputs share the name "Scan", so only different formats give different files: {0, 1} gives
// Scan.pdf and Scan.tiff.
std::shared_ptr<JobModel> JobTest::addJob(const std::vector<int32_t>& formats) {
    auto job = std::make_shared<JobModel>();
    job->isImageProcess = false;
    job->isContinueScan = false;
    job->jobInputModel_List.set({std::make_shared<InputModel>()});
    std::vector<std::shared_ptr<OutputModel>> outputs;
    for (int32_t format : formats) {
        auto out = std::make_shared<OutputModel>();
        out->fileFormatType = format;
        out->isAddOCR = false;
        out->isUseFNSetting = false;
        out->freeFileName.set(std::string("Scan"));
        out->saveType = 4;
        out->setFileSavePath(dest_);
        outputs.push_back(out);
    }
    job->jobOutputModel_List.set(outputs);
    auto jobs = model_->jobModel_List.get();
    jobs.push_back(job);
    model_->jobModel_List.set(jobs);
    return job;
}

fakeds::Page JobTest::a4Page(TW_UINT16 pendingAfter, uint8_t seed) {
    auto page = fakeds::makePage(827, 1169, 8, pendingAfter, seed);
    page.info.XResolution = TW_FIX32{100, 0};
    page.info.YResolution = TW_FIX32{100, 0};
    // Splits the 1169 rows into four strips, three of 300 and one of 269.
    page.rowsPerStrip = 300;
    return page;
}

void JobTest::startJob(uint32_t index) {
    cntlr().executeScan(ScanStart{true, kTagScanButton, index});
    source().raise(MSG_XFERREADY);
}

bool JobTest::runUntilState(int32_t state) {
    // The state can change while the transfer worker is still running, so both are waited for.
    return runUntil([&] { return cntlr().appState() == state && !cntlr().isRunningScanThread(); });
}

bool JobTest::runUntilComplete() {
    // Waits for the window and not for state 0, which is reached about half a second earlier.
    if (runUntil([&] { return view_->count("startCompleteWindow") > 0; }))
        return true;
    ADD_FAILURE() << "states " << ::testing::PrintToString(view_->states) << ", pages "
                  << cntlr().countOfImgInfoDict() << ", writers " << cntlr().readImgFileForJobScnCount()
                  << ", transfer " << cntlr().isRunningScanThread() << ", panels "
                  << ::testing::PrintToString(panelMessages());
    return false;
}

std::vector<std::string> JobTest::filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

int JobTest::pdfPages(const std::string& path) {
    FILE* pipe = popen(("qpdf --show-npages '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return -1;
    // Stays -1 if qpdf prints no number, for example for a missing file.
    int pages = -1;
    if (std::fscanf(pipe, "%d", &pages) != 1)
        pages = -1;
    pclose(pipe);
    return pages;
}

} // namespace pgw::test
