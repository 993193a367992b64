#include "ModalTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace pgw::plugin::test {

ModalResponder::ModalResponder(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

ModalResponder::~ModalResponder() {
    timer_.stop();
}

void ModalResponder::poll() {
    // Every modal window that came up since the last look, oldest first: on a
    // busy machine a second one (an alert over a progress window) can be up
    // before the first was seen, and the active one is always the newest.
    QWidget* active = QApplication::activeModalWidget();
    const auto holds = [](const std::vector<QPointer<QWidget>>& list, const QWidget* w) {
        return std::any_of(list.begin(), list.end(), [w](const QPointer<QWidget>& p) { return p == w; });
    };
    std::vector<QWidget*> fresh;
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowModality() == Qt::NonModal) {
            continue;
        }
        shown.emplace_back(w);
        if (w != active && !holds(shown_, w)) {
            fresh.push_back(w);
            covered_.emplace_back(w);
        }
    }
    shown_ = std::move(shown);
    if (active && active->isVisible() && active != last_) {
        last_ = active;
        const auto was = std::find(covered_.begin(), covered_.end(), QPointer<QWidget>(active));
        if (was != covered_.end()) {
            covered_.erase(was);
        } else {
            fresh.push_back(active);
        }
    }
    for (QWidget* modal : fresh) {
        if (texts_.size() >= handlers_.size()) {
            return;
        }
        texts_.push_back(labelTexts(modal));
        // Later, from the loop: a handler may open a modal window of its own,
        // which this timer must still see while the handler waits in it.
        QTimer::singleShot(0, modal, [this, modal, index = texts_.size() - 1] { handlers_[index](modal); });
    }
}

bool clickButton(QWidget* window, const QString& title) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text() == title) {
            b->click();
            return true;
        }
    }
    return false;
}

QStringList labelTexts(QWidget* window) {
    QStringList texts;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) {
            texts << l->text();
        }
    }
    return texts;
}

} // namespace pgw::plugin::test
