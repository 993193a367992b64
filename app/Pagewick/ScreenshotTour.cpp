#include "ScreenshotTour.h"

#include "BrowserViewFactory.h"
#include "EditImageCntlr.h"
#include "PagewickProgram.h"

#include "foundation/NotificationCenter.h"

#include "KdWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace pgw {

namespace {

// Lets the window manager and the event loop settle.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void shoot(QWidget* window, const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name + ".png";
    // The window as the screen shows it, frame and shadows left out.
    QScreen* screen = window->screen();
    const QPixmap shot = screen ? screen->grabWindow(window->winId()) : window->grab();
    if (!shot.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "screenshots: %s could not be written\n", path.c_str());
    } else {
        std::printf("%s\n", path.c_str());
    }
}

} // namespace

void startScreenshotTour(PagewickProgram& program, const std::string& folder) {
    QTimer::singleShot(500, qApp, [&program, folder] {
        MainWindow* w = program.window();
        QWidget* win = w->window();
        for (const bool maximised : {false, true}) {
            if (maximised) {
                win->showMaximized();
            } else {
                win->showNormal();
                win->resize(win->minimumSize());
            }
            settle(800);
            for (int32_t type : {0, 1, 2}) {
                // Brought to the type without the slide, as at start-up.
                auto model = program.controller()->appModel();
                model->mainTopDispType = type;
                w->updateMainTopDisplay(nullptr, false);
                settle(400);
                shoot(win, folder,
                      std::string("main-type") + std::to_string(type) +
                          (maximised ? "-maximised" : "-minimum"));
            }
        }
        // One click on the first job panel: the scan screen with the pages.
        win->showNormal();
        win->resize(982, 720);
        settle(600);
        auto info = std::make_shared<qx::foundation::Dictionary>();
        (*info)["ClickCellIndexKey"] = int64_t(0);
        qx::foundation::NotificationCenter::defaultCenter().post(
            "kPanelIBViewClickCellNotification", qx::foundation::Value::pointer(w->outlets().JobPanel_IBView),
            info);
        QElapsedTimer t;
        t.start();
        bool left = false;
        bool shotScanning = false;
        while (t.elapsed() < 150000) {
            settle(200);
            const int32_t state = program.controller()->appState();
            left = left || state != 0;
            // The scan screen while the pages come in.
            if (!shotScanning && state != 0 && program.controller()->countOfImgInfoDict() >= 3) {
                settle(500);
                shoot(win, folder, "scan-screen");
                shotScanning = true;
            }
            if (state == 103 || state == 104 || (left && state == 0)) {
                break;
            }
        }
        settle(1500);
        shoot(win, folder, "after-job");
        // The editing column open on the shown page while the pages are still
        // on the scan screen: its image group, then its transform group.
        if (auto* views = dynamic_cast<BrowserViewFactory*>(&w->viewFactory());
            views && views->editor() && program.controller()->countOfImgInfoDict() > 0) {
            EditImageCntlr* editor = views->editor();
            editor->showHideEditImageDisplay(nullptr, true, false);
            for (const auto& [tag, name] :
                 {std::pair{4100, "editing-image"}, std::pair{4200, "editing-transform"}}) {
                if (auto* toggle = qobject_cast<QAbstractButton*>(editor->control(tag))) {
                    settle(800);
                    toggle->click();
                    settle(900);
                    shoot(win, folder, name);
                }
            }
        }
        // The tour's settings are thrown away: a job still held (which would
        // ask before it is dropped) is not waited for.
        if (program.controller()->appState() != 0) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        QCoreApplication::exit(0);
    });
}

} // namespace pgw
