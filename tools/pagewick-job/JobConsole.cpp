#include "JobConsole.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/Localization.h"
#include "app/foundation/MainThread.h"

namespace pgw::job {

namespace {

// The error key whose text `message` is (a formatted text matches up to its
// first placeholder); none for another text.
std::optional<std::string> errorKeyOf(const std::string& message) {
    auto l = Localization::main();
    if (!l)
        return std::nullopt;
    for (const char* key : kErrorKeys) {
        const std::string text = l->localizedString(key);
        const std::string fixed = text.substr(0, text.find('%'));
        if (text == message || (!fixed.empty() && fixed.size() < text.size() && message.rfind(fixed, 0) == 0))
            return std::string(key);
    }
    return std::nullopt;
}

} // namespace

void JobConsole::print(const std::string& line) {
    if (withTimes_) {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
        std::fprintf(out_, "[%9.3f] ", since.count());
    }
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void JobConsole::appStateDidChange(int32_t state) {
    print("state " + std::to_string(state));
    // 104 after the scan screen was up: the scan ended early or an output failed.
    if (state == kAppStateScanEnded && lastState_ != 0)
        MainThread::performLater([this] { afterScanEnded(); });
    if (state == kAppStateScanFinished)
        MainThread::performLater([this] { afterScanFinished(); });
    if (state == kAppStateScanReady)
        started_ = true;
    if (state >= kAppStateOutputStart)
        outputStarted_ = true;
    lastState_ = state;
}

void JobConsole::setStateInfoStrForProcWin(const std::string& state, const std::string& info) {
    info_ = info;
    (void)state;
}

void JobConsole::startCompleteWindow(const std::shared_ptr<JobModel>& finished) {
    if (finished)
        for (const auto& out : finished->jobOutputModel_List.get())
            if (out)
                for (const std::string& path :
                     out->writeFilePathArray.get().value_or(std::vector<std::string>{}))
                    print("file " + path);
    finished_ = true;
}

std::optional<int32_t> JobConsole::runModal(const AlertRequest& request) {
    print("panel " + request.headline + ": " + request.message);
    // Only error panels have a single button; a question takes its first answer.
    if (request.buttons.size() <= 1) {
        const auto key = errorKeyOf(request.message);
        fail(key ? *key + ": " + request.message : request.message);
    }
    return 0;
}

void JobConsole::fail(const std::string& text) {
    if (!failed_)
        error_ = text;
    failed_ = true;
}

// A job that waits for the user after its scan (editing, further scans)
// goes on as if the output button were pressed; a scan without a page ends.
void JobConsole::afterScanFinished() {
    auto cntlr = cntlr_.lock();
    if (!cntlr || cntlr->appState() != kAppStateScanFinished)
        return;
    if (cntlr->isRunningScanThread() || cntlr->readImgFileForJobScnCount() > 0) {
        MainThread::performLater([this] { afterScanFinished(); });
        return;
    }
    const auto job = cntlr->tmpCopyJobModel_Scan();
    if (cntlr->countOfImgInfoDict() == 0) {
        fail("the scan ended without a page");
        cntlr->cancelToMain();
        finished_ = true;
    } else if (job && (job->isImageProcess || job->isContinueScan || cntlr->isErrInFinalOutput())) {
        cntlr->executeFunction(kTagOutputButton);
    }
}

void JobConsole::afterScanEnded() {
    auto cntlr = cntlr_.lock();
    // The pages that arrived are still being written while the writer has
    // some queued: the output must not close their file before them.
    const bool busy = cntlr && (cntlr->isRunningScanThread() || cntlr->readImgFileForJobScnCount() > 0);
    if (!cntlr || cntlr->appState() != kAppStateScanEnded || busy) {
        if (cntlr && cntlr->appState() == kAppStateScanEnded)
            MainThread::performLater([this] { afterScanEnded(); });
        return;
    }
    // An output that failed once ends the run; a scan that ended early
    // still writes and names the pages that arrived whole.
    if (!outputStarted_ && !cntlr->isErrInFinalOutput() && cntlr->countOfImgInfoDict() > 0) {
        fail("the scan ended before the last page; pages kept: " +
             std::to_string(cntlr->countOfImgInfoDict()));
        cntlr->executeFunction(kTagOutputButton);
        return;
    }
    if (cntlr->countOfImgInfoDict() == 0)
        fail("the scan ended without a page");
    cntlr->cancelToMain();
    finished_ = true;
}

std::shared_ptr<AppMainCntlr> makeConsoleController(const std::shared_ptr<AppModel>& model,
                                                    const std::shared_ptr<JobConsole>& console,
                                                    PluginHost& plugins) {
    AlertPresenter::setCurrent(console);
    FileNameSettingCntlr::installFileNameQuery();
    plugins.setupPluginInfoList();
    AppMainCntlr::Options options;
    options.appModel = model;
    options.view = console;
    options.plugins = OutputPlugins::of(plugins);
    auto cntlr = AppMainCntlr::create(options);
    console->setController(cntlr);
    cntlr->setDeviceCntlr(&PgwDeviceCntlr::sharedDeviceCntlr());
    return cntlr;
}

} // namespace pgw::job
