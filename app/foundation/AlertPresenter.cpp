/*
 * Keeps the process's one alert presenter in a slot whose default is null, so callers of current()
 * must be ready to get no presenter.
 */
#include "app/foundation/AlertPresenter.h"

#include "app/foundation/ServiceSlot.h"

namespace pgw {

namespace {

ServiceSlot<AlertPresenter>& presenterSlot() {
    static ServiceSlot<AlertPresenter> s([] { return std::shared_ptr<AlertPresenter>(); });
    return s;
}

} // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::current() {
    return presenterSlot().get();
}

void AlertPresenter::setCurrent(std::shared_ptr<AlertPresenter> presenter) {
    presenterSlot().set(std::move(presenter));
}

} // namespace pgw
