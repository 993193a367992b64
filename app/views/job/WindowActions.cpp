/*
 * Handles the About window, the help pages, and what the other windows must do while an alert
 * runs. Two notification observers, registered for the object's lifetime, feed the alert handling
 * and the zoom slider. When an alert starts, the settings window's close state and the progress
 * window's visibility are saved and both windows are held back; when it ends, the saved values are
 * put back. For alerts that isKdAlert recognises, the navigation overlay's dark shield is also
 * shown and hidden. The window and overlay pointers in Parts may be null, and the steps that need
 * them are then skipped.
 */
#include "WindowActions.h"

#include "NavigationOverlay.h"
#include "ProcessWindowCntlr.h"

#include "app/foundation/AlertPresenter.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/NamedImageStore.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include "Launch.h"

#include "KdButton.h"
#include "KdPopoverWindow.h"
#include "KdSlider.h"
#include "KdStaticLabel.h"
#include "KdWindow.h"

#include <QApplication>
#include <QLabel>
#include <QUrl>

#include <cmath>

namespace pgw {

namespace {

namespace ui = qx::ui;
using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

constexpr const char* kScrollWheelDidChange = "ScrollWheelDidChange";
// The key of the delayed dark shield while an alert starts.
const char kDarkShieldPerform = 0;
// The zoom slider counts in hundredths.
constexpr double kSliderUnits = 100.0;
// The small size of the desktop's label texts.
constexpr qreal kLabelFontSize = 10;
constexpr int kLicenceButtonWidth = 120;

// A missing key and a value that is not a string both give an empty string, so the About labels
// need no error path.
std::string infoString(const Dict& info, const char* key) {
    const auto it = info.find(key);
    const std::string* s = it == info.end() ? nullptr : it->second.string();
    return s ? *s : std::string();
}

QLabel* aboutLabel(KdWindow* about, int tag) {
    return about ? qobject_cast<QLabel*>(ui::itemInViewFromTag(about, tag)) : nullptr;
}

} // namespace

WindowActions::WindowActions(Parts parts) : parts_(std::move(parts)) {
    auto& centre = qx::foundation::NotificationCenter::defaultCenter();
    centre.addObserver(
        this, kKdAlertRunModalNotification, nullptr, [this](const qx::foundation::Notification& n) {
            // A notification without an object or userInfo is ignored altogether. One whose
            // userInfo lacks the start key still goes through with an empty optional, which the
            // handler treats as an end.
            if (n.object.isNull() || !n.userInfo) {
                return;
            }
            std::optional<bool> start;
            if (const auto it = n.userInfo->find(kIsStartRunmodalKey); it != n.userInfo->end()) {
                start = it->second.boolValue();
            }
            kdAlertRunModalNotification(n.object.pointerValue(), start);
        });
    centre.addObserver(this, kScrollWheelDidChange, nullptr,
                       [this](const qx::foundation::Notification&) { scrollWheelDidChange(); });
}

WindowActions::~WindowActions() {
    // Both the observers and the delayed shield capture this, so they must be withdrawn before the
    // object goes away.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    RunLoop::main().cancelPerforms(&kDarkShieldPerform);
}

void WindowActions::buildAboutWindow(KdWindow* about) {
    about->resize(360, 240);
    auto* icon = new QLabel(about);
    ui::setTag(icon, kTagAboutIcon);
    icon->setGeometry(148, 16, 64, 64);
    icon->setAlignment(Qt::AlignCenter);
    const int y[] = {88, 114, 140};
    const int h[] = {22, 20, 40};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(about);
        // The labels take three consecutive tags from kTagAboutName. initAboutWindow() looks its
        // labels up by tag, so the numbering and the order of the rows must stay in step with
        // those constants.
        ui::setTag(l, kTagAboutName + i);
        l->setGeometry(20, y[i], 320, h[i]);
        l->setWordWrap(i == 2);
    }
    auto* licence = new KdButton(about, std::make_unique<KdColoredPushButtonCell>(0));
    ui::setTag(licence, kTagAboutLicence);
    licence->setGeometry(120, 192, kLicenceButtonWidth, 32);
}

void WindowActions::initAboutWindow(const Dict& info) {
    KdWindow* about = parts_.aboutWindow;
    if (QLabel* name = aboutLabel(about, kTagAboutName)) {
        QFont f = QApplication::font();
        f.setBold(true);
        name->setFont(f);
        name->setAlignment(Qt::AlignCenter);
        name->setText(QString::fromStdString(infoString(info, "CFBundleName")));
    }
    QFont small = QApplication::font();
    small.setPointSizeF(kLabelFontSize);
    if (QLabel* version = aboutLabel(about, kTagAboutVersion)) {
        version->setFont(small);
        version->setAlignment(Qt::AlignCenter);
        version->setText(QString::fromStdString("Version " + infoString(info, "CFBundleShortVersionString")));
    }
    if (QLabel* legal = aboutLabel(about, kTagAboutLegal)) {
        legal->setFont(small);
        legal->setAlignment(Qt::AlignCenter);
        legal->setText(QString::fromStdString(infoString(info, "NSHumanReadableCopyright")));
    }
    if (auto* licence = about ? qobject_cast<QAbstractButton*>(ui::itemInViewFromTag(about, kTagAboutLicence))
                              : nullptr) {
        licence->setText(QString::fromStdString(Localization::main()->localizedString("About_Licence")));
        // Drops earlier click connections first; otherwise a second initAboutWindow() would make
        // one click open the folder twice.
        QObject::disconnect(licence, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(licence, &QAbstractButton::clicked, licence, [this] { openLicenceFolder(); });
        // Wide enough for its title in the bold face the skin paints, centred.
        QFont bold = licence->font();
        bold.setBold(true);
        // The 40 is room around the text, and kLicenceButtonWidth is the minimum. In a window 360
        // wide, a 100 wide title gives 140 at x = 110, while a 70 wide title stays at 120 and x =
        // 120.
        const int width =
            std::max(kLicenceButtonWidth, QFontMetrics(bold).horizontalAdvance(licence->text()) + 40);
        licence->setGeometry((about->width() - width) / 2, licence->y(), width, licence->height());
    }
    if (QLabel* icon = aboutLabel(about, kTagAboutIcon)) {
        const std::string file = infoString(info, "CFBundleIconFile");
        auto& store = ui::NamedImageStore::shared();
        // An empty file name skips the lookup; a missing name and an unknown one both fall back to
        // the application icon. If that is absent too, the label is left as it is.
        ui::ImageRef image = file.empty() ? nullptr : store.imageNamed(file);
        if (!image) {
            image = store.imageNamed("NSApplicationIcon");
        }
        if (image) {
            const qreal ratio = icon->devicePixelRatioF();
            // The factor scales the image's height to the label's in device pixels: at ratio 2, a
            // label 64 high and an image 512 high give 2 * 64 / 512 = 0.25. The lower bound of 1
            // avoids dividing by a zero height.
            QImage picture =
                image->render(ratio * icon->height() / std::max<qreal>(1, image->size().height()));
            // Tells Qt the picture is already in device pixels; without it a high-density screen
            // would draw the icon too large.
            picture.setDevicePixelRatio(ratio);
            icon->setPixmap(QPixmap::fromImage(picture));
        }
    }
}

void WindowActions::showPgwAbout() {
    if (parts_.clearAutoCloseApp) {
        parts_.clearAutoCloseApp();
    }
    KdWindow* about = parts_.aboutWindow;
    if (!about) {
        return;
    }
    // Centred only when it is about to appear, so a window that is already open stays where the
    // user moved it.
    if (!about->isVisible()) {
        ui::windowPositionAdjustment(about, nullptr, ui::kAlignCentre);
    }
    about->show();
    about->raise();
    about->activateWindow();
}

// Gives no URL when the bundle lacks the page, and showPgwHelp() then opens nothing. The anchor is
// set as the URL's fragment, because a "#" inside a local file path would be encoded as part of
// the name.
std::optional<std::string> WindowActions::helpURL(const HelpTopic& topic) {
    const auto path = AppBundle::main()->pathForResource(topic.page, "", "help");
    if (!path) {
        return std::nullopt;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(*path));
    url.setFragment(QString::fromLatin1(topic.anchor));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void WindowActions::showPgwHelp(const HelpTopic& topic) {
    if (parts_.clearAutoCloseApp) {
        parts_.clearAutoCloseApp();
    }
    const auto url = helpURL(topic);
    if (!url) {
        return;
    }
    // A URL of our own making, as one argument: nothing in it reaches a shell.
    if (parts_.launch) {
        parts_.launch(parts_.xdgOpen, {*url});
    } else {
        qx::ipc::LaunchDetached(parts_.xdgOpen, {*url});
    }
}

void WindowActions::openLicenceFolder() {
    const std::string folder = AppBundle::main()->resourcePath + "/LicenseFiles";
    PgwUtilsMethod::openLinkPath(folder);
}

// Start and end must come as a pair, since the end branch consumes what the start branch saved. A
// missing flag counts as an end.
void WindowActions::kdAlertRunModalNotification(const void* object, std::optional<bool> isStart) {
    const bool isAlert = parts_.isKdAlert && parts_.isKdAlert(object);
    auto& loop = RunLoop::main();
    if (isStart.value_or(false)) {
        if (parts_.clearAutoCloseApp) {
            parts_.clearAutoCloseApp();
        }
        if (parts_.settingWindow) {
            // Saved before it is overwritten, so the end restores the earlier value and does not
            // simply allow closing.
            settingWindowCouldClose_ = parts_.settingWindow->isValidClose();
            parts_.settingWindow->setIsValidClose(false);
        }
        // Remembered so that the end reopens the progress window only if this start closed it.
        procWindowWasShown_ = parts_.processWindow && parts_.processWindow->isShown();
        if (procWindowWasShown_) {
            parts_.processWindow->endProcWindow();
        }
        if (isAlert && parts_.overlay) {
            // The shield is queued on the run loop, not shown from inside the notification.
            // Cancelling first keeps at most one pending request under this key.
            loop.cancelPerforms(&kDarkShieldPerform);
            loop.performAfterDelay(
                &kDarkShieldPerform, 0.0, [this] { parts_.overlay->showDarkShield(); }, RunLoopMode::Common);
        }
        return;
    }
    if (isAlert && parts_.overlay) {
        // An alert can end before its queued shield has run; without this cancel the shield would
        // appear afterwards with nothing left to remove it.
        loop.cancelPerforms(&kDarkShieldPerform);
        parts_.overlay->hideDarkShield();
        if (parts_.mainWindow && !parts_.mainWindow->isMinimized()) {
            parts_.mainWindow->activateWindow();
        }
    }
    // The optional is empty when no start saved a value, so an end on its own leaves the settings
    // window's close state alone.
    if (parts_.settingWindow && settingWindowCouldClose_) {
        parts_.settingWindow->setIsValidClose(*settingWindowCouldClose_);
    }
    settingWindowCouldClose_.reset();
    if (procWindowWasShown_ && parts_.processWindow) {
        parts_.processWindow->startProcWindow();
    }
    procWindowWasShown_ = false;
}

void WindowActions::scrollWheelDidChange() {
    if (!parts_.previewScaleValue || !parts_.scanContentView) {
        return;
    }
    if (auto* slider =
            dynamic_cast<KdSlider*>(ui::itemInViewFromTag(parts_.scanContentView, kTagZoomSlider))) {
        // Rounding matters because the product can fall just short: 1.15 * 100 comes out slightly
        // below 115 in floating point, and plain truncation would set 114.
        slider->setValue(int(std::lround(parts_.previewScaleValue() * kSliderUnits)));
    }
}

} // namespace pgw
