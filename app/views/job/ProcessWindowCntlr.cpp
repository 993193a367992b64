/*
 * Drives a small modal progress window whose text lines and button are found again by tag. build()
 * creates the controls, startProcWindow() positions the window and begins its modal session, and
 * endProcWindow() ends that session. isShown_ pairs the two calls, so a repeated start or a stray
 * end does nothing. The texts live only in the labels, so they outlast an end and a new start
 * until setStateInfoStrForProcWin() replaces them.
 */
#include "ProcessWindowCntlr.h"

#include "ui/FrameChangeNotifier.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include "KdAnimationImageView.h"
#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdStaticLabel.h"
#include "KdUI.h"

#include <QLabel>

namespace pgw {

namespace {

namespace ui = qx::ui;

// Both ranges include their ends: 104 and 205 pass, while 105 and 199 do not.
bool isJobState(int32_t s) {
    return (s >= 100 && s <= 104) || (s >= 200 && s <= 205);
}

// Null when there is no window, no view with the tag, or a view that is not a QLabel; callers must
// check.
QLabel* line(const KdFlatWindow* window, int tag) {
    return window ? qobject_cast<QLabel*>(ui::itemInViewFromTag(window->contentView(), tag)) : nullptr;
}

} // namespace

ProcessWindowCntlr::ProcessWindowCntlr(Parts parts) : parts_(std::move(parts)) {}

// The right margin is 16 of the 360 width: the lines end at 60 + 284 = 344 and the button at 244 +
// 100 = 344. Being children of the content view, the controls are deleted with it.
void ProcessWindowCntlr::build(KdFlatWindow* window) {
    window->resize(360, 110);
    QWidget* content = window->contentView();
    auto* spinner = new KdAnimationImageView(content);
    spinner->setObjectName("_AnimationImageView");
    spinner->setGeometry(16, 16, 32, 32);
    auto* state = new KdStaticLabel({}, content);
    ui::setTag(state, kTagProcWinStateText);
    state->setGeometry(60, 14, 284, 22);
    auto* info = new KdStaticLabel({}, content);
    ui::setTag(info, kTagProcWinInfoText);
    info->setGeometry(60, 40, 284, 20);
    auto* cancel = new KdButton(content, std::make_unique<KdColoredPushButtonCell>(2));
    ui::setTag(cancel, kTagProcWinCancelButton);
    cancel->setGeometry(244, 68, 100, 30);
}

void ProcessWindowCntlr::startProcWindow() {
    if (isShown_ || !parts_.window) {
        return;
    }
    // Set before the calls below, so a start that arrives from inside one of them stops at the
    // guard.
    isShown_ = true;
    if (parts_.spinner) {
        KdUI::setupSpinnerImage();
        parts_.spinner->setImage(KdUI::imagePartsAtTag(0));
    }
    animatesProcWinOnMain(true);
    if (parts_.previewScrollView) {
        ui::postFrameDidChange(parts_.previewScrollView);
    }
    KdFlatWindow* w = parts_.window;
    w->setWindowTitle(QString());
    w->setAlpha(kFlatWindowRestingAlpha);
    ui::windowPositionAdjustment(w, nullptr, ui::kAlignRight | ui::kAlignBottom);
    KdWindow::beginModalWindow({w, parts_.mainWindow, false, {}, {}});
}

void ProcessWindowCntlr::endProcWindow() {
    if (!isShown_) {
        return;
    }
    // isShown_ becomes true only when a window exists, so the pointer needs no check here.
    KdWindow::endModalWindow(parts_.window, true);
    animatesProcWinOnMain(false);
    // Cleared last, so a start that arrives while the modal session is ending is ignored.
    isShown_ = false;
}

void ProcessWindowCntlr::animatesProcWinOnMain(bool animate) {
    if (!parts_.spinner) {
        return;
    }
    if (animate) {
        parts_.spinner->startThreadAnimation();
    } else {
        parts_.spinner->stopThreadAnimation();
    }
}

void ProcessWindowCntlr::setStateInfoStrForProcWin(const std::optional<std::string>& state,
                                                   const std::optional<std::string>& info) {
    // Outside these states, or without an appState callback, the texts are dropped, not kept for
    // later. An absent text leaves its label alone, while an empty string clears it.
    if (parts_.appState && isJobState(parts_.appState())) {
        if (QLabel* l = state ? line(parts_.window, kTagProcWinStateText) : nullptr) {
            l->setText(QString::fromStdString(*state));
        }
        if (QLabel* l = info ? line(parts_.window, kTagProcWinInfoText) : nullptr) {
            l->setText(QString::fromStdString(*info));
        }
    }
    if (parts_.window) {
        parts_.window->contentView()->update();
    }
}

std::string ProcessWindowCntlr::stateStr() const {
    const QLabel* l = line(parts_.window, kTagProcWinStateText);
    return l ? l->text().toStdString() : std::string();
}

std::string ProcessWindowCntlr::infoStr() const {
    const QLabel* l = line(parts_.window, kTagProcWinInfoText);
    return l ? l->text().toStdString() : std::string();
}

// The job state is not consulted here, unlike for the two texts.
void ProcessWindowCntlr::setCancelButton(const std::string& title, bool enabled) {
    if (!parts_.window) {
        return;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(
            ui::itemInViewFromTag(parts_.window->contentView(), kTagProcWinCancelButton))) {
        b->setText(QString::fromStdString(title));
        b->setEnabled(enabled);
    }
}

} // namespace pgw
