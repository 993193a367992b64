#include "ScreenshotTour.h"

#include "BrowserViewFactory.h"
#include "ContextMenuProbe.h"
#include "EditImageCntlr.h"
#include "PagewickProgram.h"

#include "CompleteWindowCntlr.h"

#include "foundation/NotificationCenter.h"

#include "KdIBView.h"
#include "KdPopoverWindow.h"
#include "KdSegmentedControl.h"
#include "KdWindow.h"
#include "app/foundation/KD_Func.h"
#include "app/views/settings/PanelSettingPopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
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

// The window as the screen shows it, frame and shadows left out; with
// `wholeScreen`, the screen, so that the windows standing beside it show.
void shoot(QWidget* window, const std::string& folder, const std::string& name, bool wholeScreen = false) {
    const std::string path = folder + "/" + name + ".png";
    QScreen* screen = window->screen();
    const QPixmap shot = screen ? screen->grabWindow(wholeScreen ? 0 : window->winId()) : window->grab();
    if (!shot.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "screenshots: %s could not be written\n", path.c_str());
    } else {
        std::printf("%s\n", path.c_str());
    }
}

// The setting popover of the first input, output and job panel.
void shootSettingPopovers(PagewickProgram& program, const std::string& folder) {
    PanelSettingPopover* popover = program.settingPopover();
    if (!popover) {
        return;
    }
    // The tour's home is new: the folders an output may save in are made,
    // so that closing the popover finds them.
    for (const auto& folder :
         {KD_Func::defaultPictureFolder(), KD_Func::defaultDocumentFolder(), KD_Func::defaultDesktopPath()}) {
        if (folder) {
            QDir().mkpath(QString::fromStdString(*folder));
        }
    }
    const char* names[] = {"setting-popover-input", "setting-popover-output", "setting-popover-job"};
    for (int32_t kind : {0, 1, 2}) {
        popover->openSettingWindow(std::make_pair(kind, int64_t(0)));
        settle(900); // past the fade, and the guard between two openings
        if (popover->settingWindow()->isVisible()) {
            shoot(popover->settingWindow(), folder, names[kind]);
        }
        // The job's options: its outputs in order.
        const auto& tags = popover->segmentTags();
        const auto options = std::find(tags.begin(), tags.end(), popover::kTabOptions);
        auto* bar = qobject_cast<KdSegmentedControl*>(popover->item(popover::kTabBar));
        if (kind == 2 && bar && options != tags.end() && popover->settingWindow()->isVisible()) {
            bar->setSelectedSegment(int(options - tags.begin()));
            popover->actionFromSettingWindow(bar);
            settle(300);
            shoot(popover->settingWindow(), folder, "setting-popover-job-options");
        }
        popover->settingWindow()->resignKeyWindow();
        settle(600);
    }
}

// A right click on the first input panel and on the output browser's
// background: the whole screen while each menu is up (its size submenu open).
void shootContextMenus(PagewickProgram& program, const std::string& folder) {
    const MainWindowOutlets& o = program.window()->outlets();
    auto model = program.controller()->appModel();
    model->mainTopDispType = 0;
    program.window()->updateMainTopDisplay(nullptr, false);
    settle(400);
    auto rightClick = [&](KdIBView* browser, QPoint at, const std::string& name, bool openSubmenu) {
        rightClickWithMenu(browser, at, [&](QMenu* menu) {
            settle(400);
            if (openSubmenu && !menu->actions().isEmpty()) {
                QAction* size = menu->actions().back();
                menu->setActiveAction(size);
                if (size->menu()) {
                    size->menu()->popup(menu->mapToGlobal(menu->actionGeometry(size).topRight()));
                }
                settle(400);
            }
            shoot(program.window()->window(), folder, name, true);
        });
        settle(300);
    };
    if (auto* inputs = dynamic_cast<KdIBView*>(o.InputPanel_IBView); inputs && inputs->numberOfItems() > 0) {
        const QPoint middle = inputs->viewportRect(inputs->itemFrameAtIndex(0)).center().toPoint();
        rightClick(inputs, middle, "context-menu-panel", false);
    }
    if (auto* outputs = dynamic_cast<KdIBView*>(o.OutputPanel_IBView)) {
        const QPoint corner(outputs->viewport()->width() - 200, outputs->viewport()->height() - 120);
        if (outputs->indexOfItemAtPoint(corner) == kNotFound) {
            rightClick(outputs, corner, "context-menu-background", true);
        }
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
        shootContextMenus(program, folder);
        shootSettingPopovers(program, folder);
        auto info = std::make_shared<qx::foundation::Dictionary>();
        (*info)["ClickCellIndexKey"] = int64_t(1);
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
                // The progress window in the screen's corner, over the shielded main window.
                shoot(win, folder, "progress-window", true);
                shotScanning = true;
            }
            if (state == 103 || state == 104 || (left && state == 0)) {
                break;
            }
        }
        settle(1500);
        shoot(win, folder, "after-job");
        // The scan screen at the window's smallest and largest.
        const auto resizeTo = [win](const char* size) {
            if (std::string(size) == "-maximised") {
                win->showMaximized();
            } else {
                win->showNormal();
                win->resize(*size ? win->minimumSize() : QSize(982, 720));
            }
            settle(800);
        };
        for (const char* size : {"-minimum", "-maximised"}) {
            resizeTo(size);
            shoot(win, folder, std::string("after-job") + size);
        }
        // A job that stops for editing: the editing column open on the shown
        // page, its image group, then its transform group, at each size.
        if (auto* views = dynamic_cast<BrowserViewFactory*>(&w->viewFactory());
            views && views->editor() && program.controller()->countOfImgInfoDict() > 0) {
            EditImageCntlr* editor = views->editor();
            editor->showHideEditImageDisplay(nullptr, true, false);
            for (const char* size : {"", "-minimum", "-maximised"}) {
                resizeTo(size);
                for (const auto& [tag, name] :
                     {std::pair{4100, "editing-image"}, std::pair{4200, "editing-transform"}}) {
                    if (auto* toggle = qobject_cast<QAbstractButton*>(editor->control(tag))) {
                        settle(800);
                        toggle->click();
                        settle(900);
                        shoot(win, folder, name + std::string(size));
                    }
                }
                // The transform group closes again for the next size.
                if (auto* toggle = qobject_cast<QAbstractButton*>(editor->control(4200))) {
                    settle(800);
                    toggle->click();
                    settle(600);
                }
            }
            resizeTo("");
        }
        // A job that stops for editing saves its files now; the complete window follows.
        auto cntlr = program.controller();
        if (cntlr->appState() == 103 || cntlr->appState() == 104) {
            cntlr->executeFunction(kTagOutputButton);
        }
        t.restart();
        while (t.elapsed() < 60000 && !w->completeWindowCntlr().isShown()) {
            settle(200);
        }
        settle(800);
        shoot(win, folder, "complete-window", true);
        w->completeWindowCntlr().endCompleteWindow();
        settle(600);

        w->showPgwAbout();
        settle(600);
        shoot(w->outlets().AboutWindow, folder, "about");
        w->outlets().AboutWindow->hide();

        // The first-run navigation over the dark shield, on the step display it explains.
        cntlr->appModel()->mainTopDispType = 0;
        w->updateMainTopDisplay(nullptr, false);
        settle(400);
        w->showPgwNavigation();
        settle(600);
        shoot(win, folder, "navigation");
        w->hidePgwNavigation();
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
