/*
 * Presents windows over a KdWindow and keeps the record needed to undo that. beginModalWindow
 * raises the parent, makes sure it has a shield, records the child in the parent's modal list and
 * hangs the child on the shield. endModalWindow finds the presenter through behindWindow, detaches
 * the child and removes the shield once no live child is left. Fades are handed to a
 * KdWindowAnimation, which runs the block stored in the window after a closing fade. The class
 * also reorders modal children as focus moves and scrolls focused controls into view.
 */
#include "KdWindow.h"

#include "KdPopoverWindow.h"
#include "KdUI.h"
#include "KdWindowAnimation.h"
#include "foundation/RunLoop.h"
#include "ui/Animator.h"
#include "ui/ChildWindows.h"
#include "ui/Coordinates.h"
#include "ui/WindowShield.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <atomic>

namespace {

// A system well past the first with the fades of modal children.
constexpr uint32_t kSystemVersion = 0x10FF;
// Compared with a strict greater-than, so 0x1050 is the first version that fades and no 0x104x
// passes.
constexpr uint32_t kLastSystemWithoutFades = 0x104F;
std::atomic<uint32_t> sSystemVersion{kSystemVersion};

// A window's opacity and the opacity at which it counts as a shield.
bool isShield(const QWidget* child) {
    // A child that lets the mouse through cannot hold back input, so it is ruled out before its
    // opacity is looked at.
    if (child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        return false;
    }
    if (qobject_cast<const qx::ui::WindowShield*>(child) != nullptr) {
        return true; // invisible, shield alpha 0
    }
    if (const auto* kd = qobject_cast<const KdWindow*>(child)) {
        // Exact comparison works because setShildAlpha puts one float into both fields: after
        // setShildAlpha(0.3f) both widen to the same qreal, while a later setAlpha(0.3) differs in
        // the low bits and ends the match. A fresh window has 1.0 against 0.0 and is no shield.
        return kd->alpha() == static_cast<qreal>(kd->shildAlpha());
    }
    return child->isWindow() && child->windowOpacity() == 0.0;
}

void orderFrontAndMakeKey(QWidget* window) {
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

KdWindow::KdWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window) {
    KdUI::applySkinPalette(this);
    // Focus moved by the keyboard or a click scrolls into view as well.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == this) {
            scrollIntoView(now);
        }
    });
}

KdWindow::~KdWindow() {
    stopObservingModalWindows();
    // A closing fade queues the close-complete block with this window as target; drop it if it is
    // still pending.
    qx::foundation::RunLoop::main().cancelPerforms(this);
}

uint32_t KdWindow::systemVersion() {
    return sSystemVersion;
}

void KdWindow::setSystemVersionForTesting(uint32_t version) {
    sSystemVersion = version;
}

KdWindow* KdWindow::behindWindow(const QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    // Each window lists only its own modal children, so with nested presentations this finds the
    // direct presenter, not the outermost one.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* kd = qobject_cast<KdWindow*>(top);
        if (kd != nullptr && kd->modalWindows().contains(window)) {
            return kd;
        }
    }
    return nullptr;
}

void KdWindow::beginModalWindow(const BeginModalWindowArgs& args) {
    QWidget* window = args.window;
    KdWindow* parent = args.parent;
    if (window != nullptr) {
        window->update();
    }
    QWidget* shield = nullptr;
    if (parent != nullptr) {
        if (auto* popover = qobject_cast<KdPopoverWindow*>(parent)) {
            popover->setIsValidClose(false); // it does not close itself while it presents a child
        }
        orderFrontAndMakeKey(parent);
        parent->setShieldWindow(true);
        parent->setModalWindow(window);
        shield = parent->shieldWindow();
    }
    if (window == nullptr) {
        return;
    }
    // Qt keeps every window's focus chain up to date by itself.
    if (args.animate && systemVersion() > kLastSystemWithoutFades) {
        if (auto* kd = qobject_cast<KdWindow*>(window)) {
            kd->setWindowCloseCompleteBlock(args.block);
        }
        // This returns once the fade has ended, so the child joins the shield only after that.
        std::make_shared<KdWindowAnimation>(window)->showWindowFrame();
        qx::ui::addChildWindow(shield, window);
        return;
    }
    // Shown at once; the block is not kept and never runs.
    qx::ui::addChildWindow(shield, window);
    orderFrontAndMakeKey(window);
}

void KdWindow::endModalWindow(QWidget* window, bool orderOut) {
    if (window == nullptr) {
        return;
    }
    if (KdWindow* presenting = behindWindow(window)) {
        QWidget* shield = presenting->shieldWindow();
        presenting->clearModalWindow(window);
        qx::ui::removeChildWindow(shield, window);
        // With two children open, ending one leaves the shield up for the other; it goes only with
        // the last.
        if (presenting->modalWindows().isEmpty()) {
            presenting->removeShieldWindow();
        }
        if (orderOut) {
            if (auto* popover = qobject_cast<KdPopoverWindow*>(presenting)) {
                popover->setIsValidClose(true);
            }
        }
    }
    // The fade runs before this returns, but hiding the window and running its block wait for
    // later passes of the main loop.
    if (orderOut) {
        std::make_shared<KdWindowAnimation>(window)->closeWindowFrame();
    }
}

void KdWindow::setShieldWindow(QWidget* window, bool /*includeFrame*/) {
    if (window == nullptr) {
        return;
    }
    auto* shield = new qx::ui::WindowShield(window);
    QPointer<qx::ui::WindowShield> guard(shield);
    // A click on the shield beside a popover goes to the popover's closing rule.
    shield->setClickHandler([guard] {
        if (guard == nullptr) {
            return;
        }
        const QList<QWidget*> children = qx::ui::childWindows(guard);
        auto* popover = children.isEmpty() ? nullptr : qobject_cast<KdPopoverWindow*>(children.front());
        if (popover != nullptr && popover->isValidClose()) {
            popover->resignKeyWindow();
        }
    });
}

void KdWindow::removeShieldWindow(QWidget* window) {
    QWidget* shield = shieldWindow(window);
    if (shield == nullptr) {
        return;
    }
    if (auto* own = qobject_cast<qx::ui::WindowShield*>(shield)) {
        // It swallows the rest of the click that ended the last child.
        own->retire();
    } else {
        qx::ui::removeChildWindow(window, shield);
    }
}

QWidget* KdWindow::shieldWindow(const QWidget* window) {
    for (QWidget* child : qx::ui::childWindows(window)) {
        if (isShield(child)) {
            return child;
        }
    }
    return nullptr;
}

void KdWindow::beginOpenWindow(QWidget* window, bool animate, CloseCompleteBlock block) {
    if (window == nullptr) {
        return;
    }
    window->update();
    // The block is kept only for an animated KdWindow and dropped in the other cases. The system
    // version plays no part here.
    if (animate) {
        if (auto* kd = qobject_cast<KdWindow*>(window)) {
            kd->setWindowCloseCompleteBlock(std::move(block));
        }
        std::make_shared<KdWindowAnimation>(window)->showWindowFrame();
    } else {
        orderFrontAndMakeKey(window);
    }
}

void KdWindow::endCloseWindow(QWidget* window) {
    if (window != nullptr) {
        std::make_shared<KdWindowAnimation>(window)->closeWindowFrame();
    }
}

QList<QWidget*> KdWindow::modalWindows() const {
    QList<QWidget*> list;
    for (const QPointer<QWidget>& window : mModalWindows) {
        if (window != nullptr) {
            list.push_back(window);
        }
    }
    return list;
}

void KdWindow::setModalWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // Must be read before the push, after which the list is no longer empty.
    const bool wasEmpty = modalWindows().isEmpty();
    mModalWindows.push_back(window);
    if (wasEmpty) {
        startObservingModalWindows();
    }
}

void KdWindow::clearModalWindow(QWidget* window) {
    mModalWindows.removeAll(window);
    // Null entries of destroyed children go too, or the raw list would not become empty and the
    // observation would go on.
    mModalWindows.removeAll(nullptr);
    if (mModalWindows.isEmpty()) {
        stopObservingModalWindows();
    }
}

void KdWindow::startObservingModalWindows() {
    // The modal child that becomes key comes to lie above its siblings.
    mKeyWindowObservation = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        const QList<QWidget*> children = modalWindows();
        if (focus == nullptr || children.size() < 2) {
            return;
        }
        for (QWidget* child : children) {
            if (child->windowHandle() == focus) {
                QWidget* shield = shieldWindow();
                // Detaching and attaching again changes the child's place under the shield only;
                // mModalWindows keeps the order of arrival.
                qx::ui::removeChildWindow(shield, child);
                qx::ui::addChildWindow(shield, child);
                return;
            }
        }
    });
}

void KdWindow::stopObservingModalWindows() {
    // Disconnecting an empty or already broken connection does nothing, so the destructor may call
    // this in any state.
    disconnect(mKeyWindowObservation);
}

void KdWindow::setShieldWindow(bool includeFrame) {
    // One shield serves all modal children: a second beginModalWindow finds the first shield and
    // adds none.
    if (shieldWindow() == nullptr) {
        setShieldWindow(this, includeFrame);
    }
}

void KdWindow::setAlpha(qreal alpha) {
    mAlpha = alpha;
    setWindowOpacity(alpha);
}

void KdWindow::setShildAlpha(float alpha) {
    mShildAlpha = alpha;
    setAlpha(alpha);
}

void KdWindow::exeWindowCloseCompleteBlock() {
    if (mWindowCloseCompleteBlock) {
        // Moved out first, so a block that stores a new one or calls back here is not run twice.
        // No member is touched after the call, so the block may destroy the window.
        CloseCompleteBlock block = std::move(mWindowCloseCompleteBlock);
        mWindowCloseCompleteBlock = nullptr;
        block();
    }
}

bool KdWindow::canBecomeKeyWindow() const {
    return shieldWindow() == nullptr;
}

void KdWindow::setFrame(const QRectF& frame, bool display, bool animate) {
    if (animate) {
        qx::ui::Animator::run({{this, std::nullopt, frame, qx::ui::ViewAnimation::Effect::None}});
    } else {
        qx::ui::setFrame(this, frame);
    }
    if (display && isVisible()) {
        repaint();
    }
}

bool KdWindow::makeFirstResponder(QWidget* responder) {
    if (responder == nullptr || responder->window() != this) {
        return false;
    }
    responder->setFocus();
    // Qt refuses focus to a disabled widget. The window's own focusWidget is asked, so success
    // does not depend on the window being active.
    if (focusWidget() != responder) {
        return false;
    }
    // focusChanged does not fire when the responder already had the focus or the window is
    // inactive, so scroll here as well.
    scrollIntoView(responder);
    return true;
}

void KdWindow::scrollIntoView(QWidget* responder) {
    QScrollArea* scroll = mScrollView;
    if (scroll == nullptr || scroll->window() != this || !scroll->verticalScrollBar()->isVisible()) {
        return;
    }
    QWidget* document = scroll->widget();
    if (document == nullptr || !document->isAncestorOf(responder)) {
        return;
    }
    // In the document's coordinates, logical pixels throughout.
    const QRect target(responder->mapTo(document, QPoint()), responder->size());
    // A scrolled document sits at a negative position: scrolled down by 200 its y is -200, so the
    // visible part starts at 200.
    const QRect visible(-document->pos(), scroll->viewport()->size());
    // The union grows as soon as one edge sticks out: with 200 to 500 visible, a control from 480
    // to 520 does, and its top-left corner moves to the viewport's as far as the bars' ranges
    // allow.
    if (visible.united(target) != visible) {
        scroll->horizontalScrollBar()->setValue(target.x());
        scroll->verticalScrollBar()->setValue(target.y());
    }
}
