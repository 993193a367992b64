#include "ModalTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace pgw::plugin::test {

ModalResponder::ModalResponder(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

ModalResponder::~ModalResponder() {
    timer_.stop();
}

void ModalResponder::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || !modal->isVisible() || texts_.size() >= handlers_.size()) {
        return;
    }
    last_ = modal;
    texts_.push_back(labelTexts(modal));
    // Later, from the loop: a handler may open a modal window of its own,
    // which this timer must still see while the handler waits in it.
    QTimer::singleShot(0, modal, [this, modal, index = texts_.size() - 1] { handlers_[index](modal); });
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
