// Pagewick: the scanning application.  One copy per user; a second start
// brings the first one's window forward through the agent's link, or when
// there is none tells the user on standard error, and ends with status 0,
// as it does beside a copy of Pagewick or its agent from another folder.
#include "AgentLinkWiring.h"
#include "EditCommands.h"
#include "PagewickProgram.h"
#include "ScreenshotTour.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "ui/UiLayer.h"
#include "ui/ViewTag.h"

#include "InstanceLock.h"
#include "KdUI.h"
#include "QtAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <exception>
#include <string_view>

using namespace pgw;

namespace {

// The main window's close button goes through the quit rules.  The loop is
// ended with exit(), which closes no window (quit() would close them all
// and come back here).
class CloseFilter : public QObject {
public:
    explicit CloseFilter(PagewickProgram& program) : program_(program) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == program_.window()->window()) {
            event->ignore();
            // After the close event: the quit request may show a panel.
            QTimer::singleShot(0, qApp, [this] { program_.terminatePgw([] { QCoreApplication::exit(0); }); });
            return true;
        }
        return false;
    }

private:
    PagewickProgram& program_;
};

void connectMenu(PagewickProgram& program) {
    MainWindow* w = program.window();
    for (QAction* top : w->mainMenu()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) {
            continue;
        }
        // Items with a handler follow the rules of the moment the menu opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, w, &program] {
            for (QAction* a : menu->actions()) {
                const int tag = qx::ui::tag(a).value_or(0);
                if (tag >= 203 && tag <= 207) {
                    a->setEnabled(!program.isModalWindow() && editItemEnabled(editTarget(w->window()), tag));
                } else if (a->property("pgwHandled").toBool()) {
                    a->setEnabled(program.validateMenuItem(tag));
                }
            }
        });
        for (QAction* a : menu->actions()) {
            const int tag = qx::ui::tag(a).value_or(0);
            switch (tag) {
            case 101:
                QObject::connect(a, &QAction::triggered, w->outlets().AboutWindow,
                                 [w] { w->showPgwAbout(); });
                break;
            case 102:
                a->setShortcut(QKeySequence::Preferences);
                QObject::connect(a, &QAction::triggered, qApp,
                                 [&program] { program.showPgwPrefs([] { QCoreApplication::exit(0); }); });
                break;
            case 401:
                QObject::connect(a, &QAction::triggered, w->window(), [w] { w->showPgwHelp(); });
                break;
            case 103:
                QObject::connect(a, &QAction::triggered, w->window(), &QWidget::showMinimized);
                break;
            case 203:
            case 204:
            case 205:
            case 206:
            case 207:
                QObject::connect(a, &QAction::triggered, qApp,
                                 [w, tag] { performEditItem(editTarget(w->window()), tag); });
                continue;
            case 106:
                a->setShortcut(QKeySequence::Quit);
                QObject::connect(a, &QAction::triggered, qApp,
                                 [&program] { program.terminatePgw([] { QCoreApplication::exit(0); }); });
                break;
            case 301:
                QObject::connect(a, &QAction::triggered, w->window(), &QWidget::showMinimized);
                break;
            case 302:
                QObject::connect(a, &QAction::triggered, w->window(), [w] {
                    w->window()->isMaximized() ? w->window()->showNormal() : w->window()->showMaximized();
                });
                break;
            case 303:
                QObject::connect(a, &QAction::triggered, w->window(), &QWidget::close);
                break;
            case 304:
                QObject::connect(a, &QAction::triggered, w->window(), [w] { w->window()->raise(); });
                break;
            default:
                // Hiding other programs and showing them again have no
                // counterpart on a Linux desktop.
                a->setEnabled(false);
                continue;
            }
            a->setProperty("pgwHandled", true);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // --screenshots <folder>: the tour of scripts/screenshots.sh.
    std::string screenshots;
    if (argc == 3 && std::string_view(argv[1]) == "--screenshots") {
        screenshots = argv[2];
    }
    std::string message;
    bool otherRuns = false;
    auto lock = PagewickProgram::takeInstanceLock({}, &message, &otherRuns);
    if (!lock) {
        if (otherRuns && AgentLinkWiring::activateRunningCopy()) {
            return 0;
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        return otherRuns ? 0 : 1;
    }
    // Nor beside a copy of Pagewick or of its agent from another folder,
    // which the lock of this folder does not see.
    if (PgwUtilsMethod::isAppLaunched()) {
        std::fprintf(stderr,
                     "Pagewick: a copy of Pagewick or of its agent from another folder is running.\n");
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Pagewick");
    // Only the quit rules end the program, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    qx::ui::installUiLayer();
    KdUI::load();
    QtAlertPresenter::install();
    FileNameSettingCntlr::installFileNameQuery();

    // The screenshot tour runs without the resident agent.
    AgentLinkWiring* wiring = nullptr;
    PagewickProgram::Options options;
    if (screenshots.empty()) {
        options.agentLink = [&wiring] { wiring->connect(); };
        options.launchType = [&wiring] { return wiring->launchType(); };
        options.willTerminate = [&wiring] { wiring->willTerminate(); };
    }
    PagewickProgram program(std::move(options));
    AgentLinkWiring agentLink(program, AgentLinkWiring::Options{});
    wiring = &agentLink;
    try {
        program.start();
    } catch (const std::exception& e) {
        KD_Message::showErrorPanel(e);
        return 1;
    } catch (...) {
        KD_Message::showErrorPanel(std::current_exception());
        return 1;
    }
    connectMenu(program);
    program.window()->setTerminateByAutoClose(
        [&program] { program.terminateByAutoClose([] { QCoreApplication::exit(0); }); });
    CloseFilter closeFilter(program);
    program.window()->window()->installEventFilter(&closeFilter);
    agentLink.mainWindowShown();
    if (!screenshots.empty()) {
        startScreenshotTour(program, screenshots);
    }
    const int rc = QApplication::exec();
    program.applicationWillTerminate();
    return rc;
}
