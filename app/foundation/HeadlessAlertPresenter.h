// An alert presenter without windows, for tests and headless runs: it records
// every alert and closes it with a scripted answer (the first button when the
// script is empty).  A hook runs while an alert is "up", so a test can make
// calls from inside a modal run.
#pragma once

#include "app/foundation/AlertPresenter.h"

#include <deque>
#include <functional>
#include <mutex>

namespace pgw {

class HeadlessAlertPresenter final : public AlertPresenter {
public:
    std::optional<int32_t> runModal(const AlertRequest& request) override;

    // Answers for the next alerts, by button index (0 first); -1 makes the alert fail to appear.
    void script(std::initializer_list<int> buttonIndexes);
    // Runs inside the next modal runs, once each.
    void whileUp(std::function<void()> hook);

    std::vector<AlertRequest> shown() const;

private:
    mutable std::mutex mutex_;
    std::vector<AlertRequest> shown_;
    std::deque<int> answers_;
    std::deque<std::function<void()>> hooks_;
};

} // namespace pgw
