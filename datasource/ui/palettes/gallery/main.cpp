// The palettes, panels and alerts of the data source's window, each shown
// over the source opened on the simulated scanner.  With --screenshots
// <folder> each window is photographed as the screen shows it, and the
// program ends.
#include "LocalizedStrings.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "SimulatedSource.h"
#include "TagAccess.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Waits in a nested event loop, so painting and timers go on during the delay; a plain sleep would
// block them and the window would not be drawn in time for the picture.
void Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Photographs the screen area under the window, not the widget itself, so the window must be in
// front and painted before the grab. Returns false when the grab is empty or the file cannot be
// written.
bool Shoot(QWidget* window, const QString& folder, const QString& name) {
    window->show();
    window->raise();
    Pause(400);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The frame geometry takes in the title bar and borders. Clipping drops whatever hangs off the
    // screen: a frame 500 wide at x = -20 on a screen starting at 0 gives 480 pixels from x = 0.
    const QRect area = window->frameGeometry().intersected(screen->geometry());
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath(name + ".png");
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "ds-palettes-gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    // Out of the way, so that it cannot cover the next window's picture.
    window->hide();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The index is -1 without the option, which selects the interactive run. With the option as
    // the last argument, index 1 of 2, 1 + 1 >= 2 holds and the program exits with 2.
    const qsizetype shots = args.indexOf("--screenshots");
    if (shots >= 0 && shots + 1 >= args.size()) {
        std::fprintf(stderr, "usage: ds-palettes-gallery [--screenshots <folder>]\n");
        return 2;
    }
    // Declared after the application and outside the controller's scope, so it outlives the
    // controller, which is given raw pointers into the data source.
    qxds::ui::SimulatedSource source(QXDS_RESOURCES_DIR);
    int rc = 0;
    // windowParameters() dereferences the current data source, so it is called only once the open
    // has succeeded.
    if (!source.isOpen()) {
        std::fprintf(stderr, "ds-palettes-gallery: the data source does not open\n");
        rc = 1;
    } else {
        {
            ComKelvarDevicesQxT72QXUIController controller;
            controller.setupMainUIWithParam(source.windowParameters(), false);
            qxds::ui::CPaletteSet& p = *controller.palettes();
            p.updateScannerInformationPanelControls();
            qxds::ui::SetItemString(p.continueModeAlert(), 2001,
                                    QString::fromStdString(qxds::LocalizedString("Paper Jam Message")));
            const struct {
                QWidget* window;
                const char* name;
            } kWindows[] = {
                {controller.mainWindow(), "advanced-view"},
                {p.imagePalette(), "image-palette"},
                {p.gammaPalette(), "gamma-palette"},
                {p.preferencePalette(), "preference-palette"},
                {p.doubleFeedSettingPanel(), "double-feed-sheet"},
                {p.infoPanel(), "scanner-info-panel"},
                {p.maintenancePanel(), "maintenance-panel"},
                {p.favoritePanel(), "favourites-panel"},
                {p.customGammaPanel(), "tone-curves-panel"},
                {p.resetSettingsAlert(), "reset-alert"},
                {p.continueModeAlert(), "continue-alert"},
                {p.rollerExchangeAlert(), "roller-exchange-alert"},
            };
            // The panels as they open: filled in without their modal run.
            p.updateMaintenancePanelControls(false);
            p.showHideGammaPalette();
            p.showHideGammaPalette();
            if (shots >= 0) {
                const QString folder = args.at(shots + 1);
                QDir().mkpath(folder);
                // One failed picture sets the exit code to 1 but does not stop the rest; null
                // windows are skipped without counting as failures.
                for (const auto& w : kWindows) {
                    if (w.window != nullptr && !Shoot(w.window, folder, w.name))
                        rc = 1;
                }
            } else {
                for (const auto& w : kWindows)
                    w.window->show();
                app.exec();
            }
            controller.hideMainWindow();
        }
    }
    return rc;
}
