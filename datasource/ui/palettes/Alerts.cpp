// The window's own alerts (the reset before a mode change, continuing after
// feeding stopped, with the held page's thumbnail, and the roller and pad
// exchange), the palettes' places and help.
#include "Alerts.h"
#include "BundleResources.h"
#include "DataSourcePreferences.h"
#include "FKeyPanel.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "ScannerAccess.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "ui/Coordinates.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <cstdio>

using namespace qxds::ui::kit;
using qx::foundation::Value;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// Builds the alert windows once and reuses them: each run resets what the last one left behind,
// shows the window through runPanel and returns the code of the button that ended it. Where an
// alert has a do-not-show-again box, a checked box with answer 1 stores a flag, and later runs
// answer 1 without a window. The thumbnail alert also starts a worker thread, which shares one
// locked word with the calling thread and is joined before the method returns. The palette half
// writes positions and visibility to the preferences and reads them back, stacking the palettes at
// the screen's edge when a position is missing.
constexpr const char* kResetKey = "ResetMessageNotDisplayed";
constexpr const char* kRollerKey = "RollerExchangeMessageNotDisplayed";
constexpr const char* kPadKey = "PadExchangeMessageNotDisplayed";
// Both bits live in the word of SThumbnailState and are touched under its lock. The worker sets
// the busy bit and clears the word when done; the calling thread sets the cancel bit.
constexpr uint32_t kBusyBit = 1u;
constexpr uint32_t kCancelBit = 1u << 31;

struct SPaletteKeys {
    const char* position;
    const char* show;
};
// How long the window manager has to frame palettes shown at their first places.
constexpr int kRestackDelayMs = 300;
constexpr SPaletteKeys kImageKeys{"ImagePalettePosition", "ShowImagePalette"};
constexpr SPaletteKeys kGammaKeys{"GammaPalettePosition", "ShowGammaPalette"};
constexpr SPaletteKeys kPreferenceKeys{"PreferencePalettePosition", "ShowPreferencePalette"};

std::string PointString(const QPointF& p) {
    char text[64];
    // Gives text such as "{12, -34.5}", which PointFromString reads back. %g keeps six significant
    // digits, so both numbers fit the buffer easily.
    std::snprintf(text, sizeof text, "{%g, %g}", p.x(), p.y());
    return text;
}

std::optional<QPointF> PointFromString(const Value& value) {
    // Both numbers must be read. A value that is no string, a torn one such as "{12", or a
    // coordinate beyond 100000 either way gives nothing, and the caller then treats the position
    // as missing.
    const std::string* text = value.string();
    double x = 0, y = 0;
    if (text == nullptr || std::sscanf(text->c_str(), " {%lf , %lf }", &x, &y) != 2 || std::abs(x) > 1e5 ||
        std::abs(y) > 1e5)
        return std::nullopt;
    return QPointF(x, y);
}

// An alert window: icon 1000, do-not-show-again 1001, message 1002 and
// buttons tagged by what they answer.
QWidget* AlertWindow(const char* messageKey, const char* checkKey, int messageTag,
                     const std::vector<std::pair<int, const char*>>& buttons) {
    // Without a parent, and with a title but no close button, so the window is ended through its
    // own buttons.
    auto* window = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto* layout = new QHBoxLayout(window);
    QLabel* icon = Label(window, 1000, QString());
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* right = new QVBoxLayout;
    QLabel* message = Label(window, messageTag, Text(messageKey));
    message->setWordWrap(true);
    message->setMinimumWidth(320);
    right->addWidget(message);
    if (checkKey != nullptr)
        right->addWidget(CheckBox(window, 1001, checkKey));
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Each button's tag doubles as the code the alert ends with, and the buttons stand in the
    // order given.
    for (const auto& [tag, key] : buttons)
        row->addWidget(PushButton(window, tag, key));
    right->addLayout(row);
    // The text column is the second item of the outer layout. buildAlerts finds it by that
    // position to insert the thumbnail, so the order of icon and column must stay.
    layout->addLayout(right, 1);
    return window;
}

} // namespace

QPixmap CPaletteSet::createAlertIcon(const QSize& size, bool badgeAppIcon) {
    QPixmap icon(size);
    // A new pixmap has undefined contents; without this the corners around the caution sign would
    // show them.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QIcon caution = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    p.drawPixmap(QRect(QPoint(0, 0), size), caution.pixmap(size));
    if (badgeAppIcon) {
        const QIcon app = QApplication::windowIcon().isNull()
                              ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)
                              : QApplication::windowIcon();
        // The lower right quarter.
        const QRect quarter(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2);
        // For a 64 by 64 icon the badge covers 32 by 32 points starting at (32, 32), drawn last so
        // that it lies over the sign.
        p.drawPixmap(quarter, app.pixmap(quarter.size()));
    }
    return icon;
}

void CPaletteSet::buildAlerts() {
    mResetAlert = AlertWindow("ResetSettings Message", "DoNotShowAgain", 1002, {{0, "Cancel"}, {1, "OK"}});
    mContinueAlert =
        AlertWindow("ContinueMode Message", nullptr, 2001,
                    {{kContinueTagStop, "ContinueModeStop"}, {kContinueTagStart, "ContinueModeStart"}});
    mDoubleFeedAlert = AlertWindow("ContinueMode Message", nullptr, 2001,
                                   {{kContinueTagKeep, "ContinueModeKeep"},
                                    {kContinueTagStop, "ContinueModeStop"},
                                    {kContinueTagStart, "ContinueModeStart"}});
    {
        auto* column = qobject_cast<QBoxLayout*>(mDoubleFeedAlert->layout()->itemAt(1)->layout());
        QLabel* thumbnail = Label(mDoubleFeedAlert, 2000, QString());
        thumbnail->setFixedSize(160, 200);
        thumbnail->setAlignment(Qt::AlignCenter);
        thumbnail->setFrameShape(QFrame::StyledPanel);
        // Position 1 is just below the message and pushes the button row down; the progress bar
        // then goes in at 2, between picture and buttons.
        column->insertWidget(1, thumbnail, 0, Qt::AlignHCenter);
        auto* progress = new QProgressBar(mDoubleFeedAlert);
        // runModalContinueModeAlert looks the bar up by this name, so the two must change
        // together.
        progress->setObjectName("DoubleFeedImageProgress");
        // An empty range makes the bar a busy indicator, as the copy reports no progress.
        progress->setRange(0, 0);
        progress->setFixedWidth(120);
        column->insertWidget(2, progress, 0, Qt::AlignHCenter);
    }
    mRollerAlert = AlertWindow("RollerExchangeMessage", "DoNotShowAgain", 1002, {{1, "OK"}});
    mPadAlert = AlertWindow("PadExchangeMessage", "DoNotShowAgain", 1002, {{1, "OK"}});
    for (QWidget* alert : {mResetAlert.data(), mContinueAlert.data(), mDoubleFeedAlert.data(),
                           mRollerAlert.data(), mPadAlert.data()}) {
        alert->setWindowTitle(Text("AlertTitle"));
        qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(alert, 1000))
            ->setPixmap(createAlertIcon(QSize(64, 64), true));
        // No alert has all four tags, so each is looked up first. A button with a tag outside this
        // list would get no handler and could not end its alert.
        for (int tag : {0, 1, 2, 3}) {
            if (qx::ui::itemInViewFromTag(alert, tag) != nullptr)
                OnChange(alert, tag, [this, alert, tag] { exitPanel(alert, tag); });
        }
    }
}

int32_t CPaletteSet::runModalResetSettingsAlert() {
    if (StoredFlag(kResetKey))
        return 1;
    // Drawn afresh for each run, so an application icon set after the alerts were built still
    // appears.
    qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(mResetAlert, 1000))
        ->setPixmap(createAlertIcon(QSize(64, 64), true));
    // The window is reused, so a box checked in an earlier run would otherwise still be checked.
    Put(mResetAlert, 1001, 0);
    const int code = runPanel(mResetAlert, mainWindow());
    // Leaving before the box is read means that a cancelled reset is never remembered as a
    // standing consent.
    if (code != 1)
        return code;
    // A box that is missing counts as not checked.
    if (GetItemIntValue(mResetAlert, 1001) == 1)
        StoreValue(kResetKey, Value(true));
    return 1;
}

int32_t CPaletteSet::runModalContinueModeAlert(bool thumbnail, const std::string& message) {
    // Disabled for as long as the alert runs; both ways out below enable it again.
    mController.setScanPanelEnabled(false);
    QWidget* alert = thumbnail ? mDoubleFeedAlert : mContinueAlert;
    SetItemString(alert, 2001, QString::fromStdString(message));
    // Done before the panel is run, because Qt hides a window whose flags change. The flag is
    // taken back afterwards, since the window is kept.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!thumbnail) {
        const int code = runPanel(alert, mainWindow());
        alert->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        mController.setScanPanelEnabled(true);
        return code;
    }
    auto* view = qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(alert, 2000));
    auto* progress = alert->findChild<QProgressBar*>("DoubleFeedImageProgress");
    // Clears the last run's page and brings back the busy bar, which that run's worker hid.
    view->setPixmap(QPixmap());
    progress->show();
    // The page is copied on a worker; its picture comes back on this thread.
    auto state = std::make_shared<SThumbnailState>();
    std::optional<SThumbnailFilter> filter;
    // Everything that depends on the settings is read here, before the thread starts, so the
    // worker needs only the device and this copy.
    if (capS(custom::CCAP_KDI_PRESCAN) == 1)
        filter = SThumbnailFilter{capU(ICAP_XRESOLUTION), currentImageFilterParam()};
    // A borrowed pointer. The join below keeps the worker's use of it within this call.
    IScannerDevice* device = mController.mDevice.get();
    QPointer<QLabel> target = view;
    QPointer<QProgressBar> spinner = progress;
    // Its own receiver: what the worker still sends after the alert goes
    // with it.
    QObject receiver;
    QPointer<QObject> context = &receiver;
    std::thread worker([state, device, filter, target, spinner, context] {
        {
            const std::lock_guard hold(state->lock);
            // Added to the word, not assigned: an alert answered at once may have set the cancel
            // bit before the worker gets here, and that must survive.
            state->word |= kBusyBit;
        }
        auto cancelled = [state] {
            const std::lock_guard hold(state->lock);
            return (state->word & kCancelBit) != 0;
        };
        std::optional<qx::codec::PackedImage> page = CreateThumbnailImage(device, cancelled, filter);
        // After a cancel the picture stays empty, but it is still sent, so that the busy bar is
        // hidden in either case.
        QImage picture = page && !cancelled() ? ImageFromPacked(*page) : QImage();
        // The worker hands over a QImage and the pixmap is made in the queued call, on the
        // receiver's thread, where widgets may be touched.
        QMetaObject::invokeMethod(
            context,
            [picture, target, spinner] {
                if (target)
                    target->setPixmap(picture.isNull() ? QPixmap()
                                                       : QPixmap::fromImage(picture.scaled(
                                                             target->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)));
                if (spinner)
                    spinner->hide();
            },
            Qt::QueuedConnection);
        const std::lock_guard hold(state->lock);
        state->word = 0;
    });
    // The event loop of the panel also delivers the worker's queued picture while the alert is up.
    const int code = runPanel(alert, mainWindow());
    {
        const std::lock_guard hold(state->lock);
        // Must come before the join, which would otherwise wait for the whole page to be copied.
        state->word |= kCancelBit;
    }
    // The copy stops at its next row.
    worker.join();
    view->setPixmap(QPixmap());
    alert->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    mController.setScanPanelEnabled(true);
    return code;
}

int32_t CPaletteSet::runModalRollerExchangeAlert(bool isPad, bool isBackgroundOnly) {
    // The roller and the pad each have their own flag and window, so silencing one notice leaves
    // the other on.
    const char* key = isPad ? kPadKey : kRollerKey;
    if (StoredFlag(key))
        return 1;
    QWidget* alert = isPad ? mPadAlert : mRollerAlert;
    qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(alert, 1000))
        ->setPixmap(createAlertIcon(QSize(64, 64), true));
    Put(alert, 1001, 0);
    // A host without windows of its own still gets the notice as a window:
    // the desktop's notices cannot carry the box.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint, isBackgroundOnly);
    // Without a parent in the background-only case; staying on top then takes over the job of
    // keeping it in sight.
    const int code = runPanel(alert, isBackgroundOnly ? nullptr : mainWindow());
    if (code != 1)
        return code;
    if (GetItemIntValue(alert, 1001) == 1)
        StoreValue(key, Value(true));
    return 1;
}

// --- palettes ---------------------------------------------------------------------------------

void CPaletteSet::savePaletteState() {
    struct SSaved {
        SPaletteKeys keys;
        QPointF origin;
        bool shown;
    };
    // The states are gathered first and written in one update. A palette that does not exist is
    // left out, so its stored entries stay as they were.
    std::vector<SSaved> saved;
    for (const auto& [palette, keys] :
         {std::pair{mImagePalette.data(), kImageKeys}, std::pair{mGammaPalette.data(), kGammaKeys},
          std::pair{mPreferencePalette.data(), kPreferenceKeys}}) {
        if (palette != nullptr)
            saved.push_back({keys, qx::ui::frameOf(palette).topLeft(), palette->isVisible()});
    }
    qxds::UpdateDataSourcePreference([&](qx::foundation::PropertyList& prefs) {
        for (const SSaved& s : saved) {
            prefs.Set(s.keys.position, Value(PointString(s.origin)));
            prefs.Set(s.keys.show, Value(s.shown));
        }
    });
}

void CPaletteSet::restorePaletteState() {
    build();
    const std::optional<qx::foundation::PropertyList> prefs = qxds::GetDataSourcePreference();
    const std::pair<ComKelvarDevicesQxT72FKeyPanel*, SPaletteKeys> palettes[] = {
        {mImagePalette, kImageKeys}, {mGammaPalette, kGammaKeys}, {mPreferencePalette, kPreferenceKeys}};
    // Positions count all together or not at all: if one of the three is missing or unreadable,
    // the loop stops and all palettes are stacked, so that a placed one never overlaps a stacked
    // one.
    bool whole = prefs.has_value();
    std::optional<QPointF> origins[3];
    for (int i = 0; i < 3 && whole; ++i) {
        origins[i] = PointFromString(prefs->Get(palettes[i].second.position));
        whole = origins[i].has_value();
    }
    // Sizes come first, since both ways of placing below use the frame's size.
    for (auto& [palette, keys] : palettes)
        palette->adjustSize();
    if (whole) {
        for (int i = 0; i < 3; ++i)
            qx::ui::setFrame(palettes[i].first,
                             QRectF(*origins[i], QSizeF(palettes[i].first->frameGeometry().size())));
    } else {
        stackPalettes();
    }
    // On a first run the palettes have been placed but none is shown.
    if (!prefs)
        return;
    for (auto& [palette, keys] : palettes) {
        const Value shown = prefs->Get(keys.show);
        if (shown.isNumber() && shown.boolValue()) {
            palette->show();
            palette->raise();
        }
    }
    // Restored positions are left alone; stacked ones are computed again after 300 ms, with the
    // frames' real heights.
    if (!whole) {
        // A palette's title bar counts once the window manager has framed it.
        QTimer::singleShot(kRestackDelayMs, mContext.get(), [this] { stackPalettes(); });
    }
}

void CPaletteSet::stackPalettes() {
    // Down the main screen's right edge: image, preference, gamma.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Stands in when there is no screen, so the palettes still get definite places.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    int top = area.top() + 2;
    for (ComKelvarDevicesQxT72FKeyPanel* palette :
         {mImagePalette.data(), mPreferencePalette.data(), mGammaPalette.data()}) {
        if (palette == nullptr)
            continue;
        // Hidden palettes take up their place too, so one shown later does not land on another.
        const QSize size = palette->frameGeometry().size();
        // QRect::right() is one less than the true edge, hence the + 1; the - 2 is the gap. On a
        // screen 1280 wide, a palette of 240 goes to 1279 + 1 - 2 - 240 = 1038.
        palette->move(area.right() + 1 - 2 - size.width(), top);
        // Starting from 2, a palette 100 high puts the next one at 104.
        top += size.height() + 2;
    }
}

bool CPaletteSet::showQXHelp() {
    const std::string path = qxds::BundleResourcePath("QXT72Help", "html");
    // A missing page is reported as false before anything is launched.
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    url.setFragment("0001");
    const std::string target = url.toString().toStdString();
    // An opener that has been set replaces the launch altogether, and its answer is passed on.
    // Without one, the result tells only whether the program started, not whether the page opened.
    if (mHelpOpener)
        return mHelpOpener(target);
    // An argument vector, never a shell.
    return QProcess::startDetached("xdg-open", {QString::fromStdString(target)});
}

} // namespace qxds::ui
