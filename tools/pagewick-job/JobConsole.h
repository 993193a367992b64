// The headless face of a job run: prints each state change, each written
// file and each panel, answers questions with their first button, and
// decides what a user would at the scan screen after a scan ended early
// (write the pages that arrived, then end).
#pragma once

#include "app/controller/job/AppMainCntlr.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/AppModel.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace pgw {
class PluginHost;
}

namespace pgw::job {

class JobConsole final : public AppMainView, public AlertPresenter {
public:
    explicit JobConsole(std::FILE* out, bool withTimes = false)
        : out_(out), withTimes_(withTimes), start_(std::chrono::steady_clock::now()) {}

    void setController(std::weak_ptr<AppMainCntlr> cntlr) { cntlr_ = std::move(cntlr); }

    // AppMainView
    void appStateDidChange(int32_t state) override;
    void setStateInfoStrForProcWin(const std::string& state, const std::string& info) override;
    std::string procWinInfoStr() const override { return info_; }
    void startCompleteWindow(const std::shared_ptr<JobModel>& finished) override;

    // AlertPresenter
    std::optional<int32_t> runModal(const AlertRequest& request) override;

    bool isFinished() const { return finished_; }
    // The scan screen came up.
    bool hasStarted() const { return started_; }
    bool isFailed() const { return failed_; }
    // The first error: its key (when the message is one of the error texts) and its message.
    const std::string& errorText() const { return error_; }
    void fail(const std::string& text);

private:
    void afterScanEnded();
    void afterScanFinished();
    // Each line, after the seconds since the start when asked.
    void print(const std::string& line);

    std::FILE* out_;
    bool withTimes_;
    std::chrono::steady_clock::time_point start_;
    std::weak_ptr<AppMainCntlr> cntlr_;
    std::string info_;
    std::string error_;
    bool finished_ = false;
    bool failed_ = false;
    bool outputStarted_ = false;
    bool started_ = false;
    int32_t lastState_ = 0;
};

// The controller a console drives: the console shows its states and answers
// its panels, the plug-ins are read from `plugins`, which must outlive it.
std::shared_ptr<AppMainCntlr> makeConsoleController(const std::shared_ptr<AppModel>& model,
                                                    const std::shared_ptr<JobConsole>& console,
                                                    PluginHost& plugins);

} // namespace pgw::job
