/*
 * Answers alerts from a queue instead of a user. Each run takes the next scripted answer and hook
 * under the lock, then posts the start notification, runs the hook and posts the end one, the
 * notifications for skinned alerts only.
 */
#include "app/foundation/HeadlessAlertPresenter.h"

#include "foundation/NotificationCenter.h"

namespace pgw {

namespace {

void postRunModal(const void* alert, bool start) {
    qx::foundation::NotificationCenter::defaultCenter().post(
        kKdAlertRunModalNotification, qx::foundation::Value::pointer(const_cast<void*>(alert)),
        qx::foundation::makeDictionary({{kIsStartRunmodalKey, start}}));
}

} // namespace

std::optional<int32_t> HeadlessAlertPresenter::runModal(const AlertRequest& request) {
    int answer = 0;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        // An alert that fails to appear uses up its scripted answer, but is not recorded and
        // leaves the next hook queued.
        if (answer < 0 || request.buttons.empty()) {
            return std::nullopt;
        }
        shown_.push_back(request);
        if (!hooks_.empty()) {
            hook = std::move(hooks_.front());
            hooks_.pop_front();
        }
    }
    if (request.skinned) {
        postRunModal(this, true);
    }
    // The lock is released by now, so the hook can itself call runModal or shown without deadlock.
    if (hook) {
        hook();
    }
    if (request.skinned) {
        postRunModal(this, false);
    }
    // An index past the last button picks the last: 5 with two buttons gives 1.
    size_t index = std::min(static_cast<size_t>(answer), request.buttons.size() - 1);
    return request.buttons[index].result;
}

void HeadlessAlertPresenter::script(std::initializer_list<int> buttonIndexes) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), buttonIndexes.begin(), buttonIndexes.end());
}

void HeadlessAlertPresenter::whileUp(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hooks_.push_back(std::move(hook));
}

std::vector<AlertRequest> HeadlessAlertPresenter::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

} // namespace pgw
