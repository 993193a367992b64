#include "app/foundation/AlertPresenter.h"

#include "app/foundation/ServiceSlot.h"

namespace pgw {

namespace {

ServiceSlot<AlertPresenter>& slot() {
    static ServiceSlot<AlertPresenter> s([] { return std::shared_ptr<AlertPresenter>(); });
    return s;
}

} // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::current() {
    return slot().get();
}

void AlertPresenter::setCurrent(std::shared_ptr<AlertPresenter> presenter) {
    slot().set(std::move(presenter));
}

} // namespace pgw
