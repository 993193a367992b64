#include "QtTestApp.h"

#include "foundation/RunLoop.h"
#include "ui/Animator.h"
#include "ui/RunLoopBridge.h"
#include "ui/UiLayer.h"

#include <QApplication>

// Caches that fontconfig and Tesseract (the text layer and orientation of
// a real scan) keep for the life of the process are no leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:tesseract::DawgLoader::Load\nleak:tesseract::SquishedDawg::read_"
           "squished_dawg\n";
}

namespace qx::ui::test {

QApplication& application() {
    static int argc = 1;
    static char name[] = "qx-ui-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of finished tests may still be deleted late.
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        installUiLayer();
        Animator::setAnimationsEnabled(false);
        return a;
    }();
    return *app;
}

void serviceRunLoop() {
    application();
    auto& loop = foundation::RunLoop::main();
    RunLoopBridge* bridge = RunLoopBridge::instance();
    // Bounded: a perform that schedules itself at once must not hang a test.
    for (int pass = 0; pass < 1000; ++pass) {
        const std::optional<double> due = loop.nextDueDate(bridge->currentMode());
        if (!due || *due > loop.clock().now()) {
            return;
        }
        bridge->service();
    }
}

} // namespace qx::ui::test
