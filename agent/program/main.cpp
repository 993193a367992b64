// WickQX-T72: the resident agent. It watches the scanner's button, starts
// Pagewick or hands it the press, and lives in the desktop's tray.
//
//   WickQX-T72 [--screenshots FOLDER]
//
// With --screenshots it photographs its About panel into FOLDER and quits
// (scripts/screenshots.sh runs it on a virtual desktop).
#include "WickAgent.h"

#include "InstanceLock.h"
#include "LocalChannel.h"
#include "WickLink.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int shootAbout(wick::WickAgent& agent, const QString& folder) {
    wick::WickAboutPanel& panel = agent.aboutPanel();
    panel.openVersionPanel();
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const QRect area = panel.frameGeometry().adjusted(-12, -12, 12, 12);
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath("agent-about.png");
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "WickQX-T72: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("WickQX-T72");
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    const qsizetype shots = args.indexOf("--screenshots");
    if ((shots >= 0 && shots + 1 >= args.size()) || (shots < 0 && args.size() > 1)) {
        std::fprintf(stderr, "usage: WickQX-T72 [--screenshots FOLDER]\n");
        return 2;
    }

    wick::AgentSetup setup = wick::AgentSetup::fromEnvironment();
    if (shots >= 0) {
        wick::WickAgent agent(setup);
        return shootAbout(agent, args[shots + 1]);
    }

    // Not beside a copy of the agent or of Pagewick from another folder.
    if (wick::IsAppLaunched(setup))
        return 0;
    // One agent per user session, wherever it was started from: the lock
    // lives in the session's private runtime folder.
    qx::ipc::InstanceLock lock(setup.endpointFolder, "WickQX-T72.lock");
    if (!lock.held()) {
        if (!lock.heldElsewhere())
            std::fprintf(stderr, "WickQX-T72: %s\n", lock.error().c_str());
        return 0;
    }
    wick::WickAgent agent(setup);
    std::string error;
    if (!agent.start(&error)) {
        std::fprintf(stderr, "WickQX-T72: cannot listen for Pagewick: %s\n", error.c_str());
        return 1;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &agent, &wick::WickAgent::terminate);
    return app.exec();
}
