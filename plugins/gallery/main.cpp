// The output plug-ins' windows, for people to look at: with --screenshots
// <folder> it opens each dialog over a plain host window, photographs the
// screen around it (under Xvfb and a window manager, see
// scripts/screenshots.sh) and quits.  --dark gives the application a dark
// palette, as a dark desktop theme does.
#include "KdAttachToMailPluginWindowController.h"
#include "KdAttachToMailWindows.h"
#include "KdOpenInAppPluginWindowController.h"
#include "KdOpenInAppSettingDialog.h"
#include "KdPrintOutPluginWindowController.h"

#include "KdUI.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "ui/UiLayer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using namespace pgw;
using namespace pgw::plugin;

// Only the listed roles are changed; the others keep the values of a default palette. Each colour
// is set for the active, inactive and disabled groups alike, so disabled text looks the same as
// enabled text.
QPalette darkPalette() {
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                {QPalette::Text, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Button, QColor(0x3a, 0x3a, 0x3a)},
                                {QPalette::ButtonText, QColor(0xee, 0xee, 0xee)}}) {
        dark.setColor(QPalette::All, role, colour);
    }
    return dark;
}

// Must run while a modal window is open. It captures the screen instead of rendering the widget,
// so the window manager's frame is in the picture. The path goes to standard output on success,
// messages to standard error on failure.
bool shootModal(const QString& folder, const QString& name) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
        std::fprintf(stderr, "plugin-gallery: no window for %s\n", qPrintable(name));
        return false;
    }
    // A margin of 16 pixels around the frame, cut off at the screen's edge. A 300 x 200 frame at
    // (10, 10) grows to start at (-6, -6) and is cut to 326 x 226 from (0, 0).
    const QRect area = w->frameGeometry()
                           .adjusted(-16, -16, 16, 16)
                           .intersected(QGuiApplication::primaryScreen()->geometry());
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath(name + ".png");
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "plugin-gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Runs `open` (which runs a modal window); photographs what shows after a
// while and closes it with `close`.
bool shoot(const QString& folder, const QString& name, const std::function<void()>& open,
           const std::function<void(QWidget*)>& close) {
    // Stays false unless a picture was saved.
    bool ok = false;
    // Queued before open() because open() blocks in its own event loop, and that loop is what
    // fires the timer. The window must stay open until then, as the lambda refers to this
    // function's locals.
    QTimer::singleShot(900, [&] {
        ok = shootModal(folder, name);
        // The window is closed even when the picture failed; otherwise open() would not return.
        if (QWidget* w = QApplication::activeModalWidget()) {
            close(w);
        }
    });
    open();
    return ok;
}

// Clicks the first visible button whose text is exactly `title`, so callers pass the localized
// text. Nothing happens when no button matches.
void clickTitled(QWidget* w, const QString& title) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text() == title) {
            b->click();
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("plugin-gallery");
    qx::ui::installUiLayer();
    KdUI::load();
    const QStringList args = QApplication::arguments();
    if (args.contains("--dark")) {
        // Fusion draws with the application palette, where a native style may keep colours of its
        // own.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    const qsizetype at = args.indexOf("--screenshots");
    // An option given last, with no folder after it, counts as not given.
    const QString folder = at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();

    auto openInApp = std::make_shared<PluginResources>(PGW_BUILT_PLUGINS "/OpenInApp.plugin");
    KdOpenInAppControllerClass openInAppClass(openInApp);
    auto setting = std::make_shared<Dict>();
    // Defaults go in first, so the application path set next is not overwritten.
    openInAppClass.setupData(*setting);
    (*setting)[kAppPathKey] = Value("/usr/share/applications/document-viewer.desktop");

    QWidget host;
    host.setWindowTitle("Pagewick");
    KdUI::applySkinPalette(&host);
    host.resize(900, 600);
    host.show();

    auto controller = openInAppClass.makeController(setting);
    // Without a folder only the OpenInApp dialog is shown, for use by hand, and the program ends
    // when it closes.
    if (folder.isEmpty()) {
        controller->runModal(&host, true);
        return 0;
    }
    auto text = [&](const char* key) { return QString::fromStdString(openInApp->localizedString(key)); };
    // Results are joined with &=, which does not short-circuit, so later windows are still
    // photographed after one fails.
    bool ok = true;
    // The closing lambda casts the active modal window without a check, so the window opened here
    // has to be of exactly that type. The same holds for the mail dialog below.
    ok &= shoot(
        folder, "openinapp-setting", [&] { controller->runModal(&host, true); },
        [&](QWidget* w) { static_cast<KdOpenInAppSettingDialog*>(w)->dialogDone(305); });
    ok &= shoot(
        folder, "openinapp-choose-application",
        [&] {
            // Built inside the lambda so that it lives only as long as its own modal loop.
            KdOpenInAppChooser chooser(*openInApp, {}, &host);
            chooser.exec();
        },
        [&](QWidget* w) { clickTitled(w, text("Cancel")); });
    ok &= shoot(
        folder, "openinapp-retry",
        [&] {
            KdPluginErrorAlert::showAlertWithErrKey(*openInApp, "Err_NotFoundAppException", 0,
                                                    {"ReTry", "Suspend", "SetUp"}, &host);
        },
        [&](QWidget* w) { clickTitled(w, text("Suspend")); });

    auto attachToMail = std::make_shared<PluginResources>(PGW_BUILT_PLUGINS "/AttachToMail.plugin");
    KdAttachToMailControllerClass attachClass(attachToMail);
    auto mailSetting = std::make_shared<Dict>();
    attachClass.setupData(*mailSetting);
    auto mail = attachClass.makeController(mailSetting);
    ok &= shoot(
        folder, "attachtomail-setting", [&] { mail->runModal(&host, true); },
        [&](QWidget* w) { static_cast<KdAttachToMailSettingDialog*>(w)->dialogDone(205); });
    ok &= shoot(
        folder, "attachtomail-progress",
        [&] {
            // Label and progress are set before exec(), which blocks, so that the picture shows a
            // window in mid-work.
            KdAttachToMailProgressWindow progress(*attachToMail);
            progress.stateLabel()->setText(
                QString::fromStdString(attachToMail->localizedString("ConfirmFileSize_StateExpLabel")));
            progress.setProgress(0.6);
            progress.exec();
        },
        [&](QWidget* w) { static_cast<QDialog*>(w)->done(0); });
    ok &= shoot(
        folder, "attachtomail-size-question",
        [&] {
            KdPluginErrorAlert::showAlertWithErrKey(*attachToMail, "Confirm_SizeExceedLimitYesOrNo", 2,
                                                    {"OK", "Cancel"}, &host);
        },
        [&](QWidget* w) { clickTitled(w, QString::fromStdString(attachToMail->localizedString("Cancel"))); });

    // The print dialog over the print system's PDF output: no printer needed.
    auto printOut = std::make_shared<PluginResources>(PGW_BUILT_PLUGINS "/PrintOut.plugin");
    KdPrintOutControllerClass printClass(printOut);
    auto printSetting = std::make_shared<Dict>();
    // May store this machine's default printer; the entry is replaced right after, so the picture
    // does not depend on the machine.
    printClass.setupData(*printSetting);
    (*printSetting)[kPrintInfoDictKey] =
        Value(Dict{{kPrinterNameKey, Value("")}, {kPaperSizeKey, Value("A4")}});
    // Has to be set before the dialog opens: runModal calls setUpPrinter first and would otherwise
    // stop at the stored printer name.
    KdPrintOutPluginWindowController::setPdfOutputForTesting(
        QDir(folder).filePath("print.pdf").toStdString());
    auto print = printClass.makeController(printSetting);
    // Rejecting the dialog leaves the setting unchanged, and runModal itself prints nothing.
    ok &= shoot(
        folder, "printout-print-dialog", [&] { print->runModal(&host, true); },
        [&](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    KdPrintOutPluginWindowController::setPdfOutputForTesting(std::nullopt);
    // The alert is called directly, not through runModal, so it also appears on a machine that has
    // printers.
    ok &= shoot(
        folder, "printout-no-printer",
        [&] { KdPluginErrorAlert::showAlertWithErrKey(*printOut, "Err_NotFoundPrinter", 0, {"OK"}, &host); },
        [&](QWidget* w) { clickTitled(w, QString::fromStdString(printOut->localizedString("OK"))); });
    // One failed picture is enough for exit code 1, which lets a calling script notice it.
    return ok ? 0 : 1;
}
